// zo-cli param: how a camera parameter record is described. Each record of the table names its
// get and set commands and lists its fields; reading, printing and changing a record is then the
// same code for all of them, through the record classes of app/model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/camera_args.h"

class MyDefCamera;

namespace zo::tools::param {

using Bytes = std::vector<uint8_t>;
using Values = std::vector<std::pair<std::string, std::string>>;  // FIELD=VALUE, in order

// What the command knows when it builds a request.
struct Context {
  std::string user, pass;
  bool fishEye = false;
};

// A set request: its payload for the set command, or a call of the camera's own command wrapper
// that builds and sends it.
struct Request {
  Bytes payload;
  std::function<void(MyDefCamera&)> via;
};

// One record: type-erased, so the table can hold all of them.
struct Record {
  std::string name, help;
  int getCommand = 0;  // 0: the record cannot be read
  int setCommand = 0;  // 0: the record cannot be set
  int minReplySize = 0;
  // A get whose reply comes in several packets until one with its last flag set.
  bool packets = false;
  // The get request's payload, from the fields given on the command line (e.g. the area).
  std::function<Bytes(const Values& given, std::string* error)> getRequest;
  // The fields of a reply, in order; false when the reply cannot be read.
  std::function<bool(const Bytes& reply, Values* out)> read;
  // The set request: the record read before (empty when none) with the given fields changed.
  std::function<Request(const Bytes& current, const Values& given, const Context&, std::string* error)> build;
};

// The table (model_param_table_*.cpp) and a look-up by name.
const std::vector<Record>& records();
const Record* findRecord(const std::string& name);

// ---- fields of a record class R ----

template <class R>
struct Field {
  std::string name;
  std::function<std::string(const R&)> get;
  std::function<bool(R&, const std::string&)> set;
};

// A whole number in decimal or 0x hex within [lo, hi].
inline bool parseNumber(const std::string& text, long long lo, long long hi, long long* out) {
  return zo::tools::parseWholeIn(text.c_str(), 0, lo, hi, out);
}

template <class R, class T>
Field<R> number(const char* name, T R::*member) {
  constexpr bool isSigned = T(-1) < T(0);
  constexpr long long lo = isSigned ? -(1LL << (8 * sizeof(T) - 1)) : 0;
  constexpr long long hi = isSigned ? (1LL << (8 * sizeof(T) - 1)) - 1 : (1LL << (8 * sizeof(T))) - 1;
  return {name, [member](const R& r) { return std::to_string(static_cast<long long>(r.*member)); },
          [member](R& r, const std::string& text) {
            long long v;
            if (!parseNumber(text, lo, hi, &v)) return false;
            r.*member = static_cast<T>(v);
            return true;
          }};
}

template <class R>
Field<R> flag(const char* name, bool R::*member) {
  return {name, [member](const R& r) { return std::string(r.*member ? "1" : "0"); },
          [member](R& r, const std::string& text) {
            if (text != "0" && text != "1") return false;
            r.*member = text == "1";
            return true;
          }};
}

template <class R>
Field<R> text(const char* name, std::string R::*member) {
  return {name, [member](const R& r) { return r.*member; },
          [member](R& r, const std::string& t) {
            r.*member = t;
            return true;
          }};
}

// How a record class is read and written.
template <class R>
struct Codec {
  std::function<std::shared_ptr<R>(const Bytes&)> parse;  // null: not readable
  std::function<Bytes(const R&)> model;
  std::function<void(R&, const Context&)> prefill;  // before the given fields, for set-only records
  std::function<void(MyDefCamera&, const R&)> via;  // sent by a camera wrapper instead of `model`
};

// The fields' values of a parsed record.
template <class R>
Values valuesOf(const R& r, const std::vector<Field<R>>& fields) {
  Values out;
  for (const auto& f : fields) out.emplace_back(f.name, f.get(r));
  return out;
}

// Applies the given fields; false (and the reason) on an unknown field or a bad value.
template <class R>
bool applyValues(R& r, const std::vector<Field<R>>& fields, const Values& given, std::string* error) {
  for (const auto& [name, value] : given) {
    bool known = false;
    for (const auto& f : fields) {
      if (f.name != name) continue;
      known = true;
      if (!f.set(r, value)) {
        *error = "bad value for " + name + ": \"" + value + "\"";
        return false;
      }
    }
    if (!known) {
      *error = "no field " + name;
      return false;
    }
  }
  return true;
}

// A record of class R, as the table holds it.
template <class R>
Record describe(std::string name, std::string help, int getCommand, int setCommand, int minReplySize,
                Codec<R> codec, std::vector<Field<R>> fields) {
  Record rec;
  rec.name = std::move(name);
  rec.help = std::move(help);
  rec.getCommand = getCommand;
  rec.setCommand = setCommand;
  rec.minReplySize = minReplySize;
  rec.read = [codec, fields](const Bytes& reply, Values* out) {
    auto r = codec.parse ? codec.parse(reply) : nullptr;
    if (!r) return false;
    *out = valuesOf(*r, fields);
    return true;
  };
  rec.build = [codec, fields](const Bytes& current, const Values& given, const Context& ctx,
                              std::string* error) {
    std::shared_ptr<R> r = !current.empty() && codec.parse ? codec.parse(current) : nullptr;
    if (!r) {
      r = std::make_shared<R>();
      if (codec.prefill) codec.prefill(*r, ctx);
    }
    Request out;
    if (!applyValues(*r, fields, given, error)) return out;
    if (codec.via) {
      out.via = [via = codec.via, r](MyDefCamera& camera) { via(camera, *r); };
      return out;
    }
    out.payload = codec.model(*r);
    if (out.payload.empty()) *error = "the record cannot be built from these values";
    return out;
  };
  return rec;
}

}  // namespace zo::tools::param

// zo-cli param: reads and sets a camera's parameter records through the SDK and the application
// camera (MyDefCamera), printing each record's fields as FIELD=VALUE lines.
//   param UID USER PASS get NAME [FIELD=VALUE...]     read (the given fields choose, e.g. u32Area)
//   param UID USER PASS set NAME [FIELD=VALUE...] [--size N]
//                                                     read, change the given fields, send; --size
//                                                     sends N bytes instead (padded or cut)
//   param UID USER PASS reboot | reset                0x9101 / 0x9102
//   param UID USER PASS raw ID [HEX]                  any command id with any payload
//   param list                                        the records
// Options: --timeout S (login and each reply, default 20). Prints "reply 0xID status S size N"
// for each reply. Exits 0 on a reply with status >= 0, 4 on a refusal, 3 on a wrong password, 1
// when no reply came in time (or the login failed), 2 on a usage error.
// Several commands separated by ";" words run in turn on one login: each one's output follows a
// line "== COMMAND" and ends with a line "exit N" (its code above); the tool exits with the first
// code that is not 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/model/MyDefCamera.h"
#include "platform/dispatch.h"
#include "tools/common/camera_session.h"
#include "tools/common/registry.h"
#include "tools/zo-cli/commands/param_record.h"

using namespace zo::tools::param;

namespace {

constexpr int kCmdReboot = 0x9101, kCmdReset = 0x9102;

struct Reply {
  int type = 0, size = 0, status = 0;
  Bytes data;
};

// The session's camera is the application camera; replies are queued as they come (SDK threads)
// and taken on the main thread.
class ParamSession : public zo::tools::CameraSession {
 public:
  // Closed here, so that no reply reaches this object's queue once it is going.
  ~ParamSession() override { close(); }
  std::shared_ptr<ZoCamera> makeCamera(const zo::tools::CameraArgs& args) override {
    camera_ = MyDefCamera::create(args.uid, args.user, args.pass);
    return camera_;
  }
  MyDefCamera& appCamera() { return *camera_; }

  // Forgets the replies so far, so that the next wait sees only answers to what is sent next.
  void forget() {
    std::lock_guard<std::mutex> g(mutex_);
    replies_.clear();
  }

  // The next reply of this type within `seconds`.
  bool waitReply(int type, double seconds, Reply* out) {
    bool found = false;
    waitFor(
        [&] {
          if (!found) found = take(type, out);
          return found;
        },
        seconds);
    return found;
  }

  void receiveIOCtrl(ZoCamera* camera, int type, const uint8_t* data, int size, int status) override {
    CameraSession::receiveIOCtrl(camera, type, data, size, status);
    Reply r{type, size, status, {}};
    if (data && size > 0) r.data.assign(data, data + size);
    {
      std::lock_guard<std::mutex> g(mutex_);
      replies_.push_back(std::move(r));
    }
    zo::dispatch::onMain([] {});
  }

 private:
  bool take(int type, Reply* out) {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto it = replies_.begin(); it != replies_.end(); ++it)
      if (it->type == type) {
        *out = std::move(*it);
        replies_.erase(it);
        return true;
      }
    return false;
  }

  std::shared_ptr<MyDefCamera> camera_;
  std::mutex mutex_;
  std::deque<Reply> replies_;
};

struct Args {
  std::string uid, user, pass, action, name;
  Values given;
  std::vector<std::string> rest;  // raw: ID [HEX]
  double timeout = 20;
  long long size = -1;
};

int usage() {
  std::fprintf(stderr,
               "usage: zo-cli param UID USER PASS get|set NAME [FIELD=VALUE...] [--size N] [--timeout S]\n"
               "       zo-cli param UID USER PASS reboot|reset [--timeout S]\n"
               "       zo-cli param UID USER PASS raw ID [HEX] [--timeout S]\n"
               "       zo-cli param UID USER PASS COMMAND ; COMMAND ...   (one login, each in turn)\n"
               "       zo-cli param list\n");
  return 2;
}

int list() {
  for (const Record& r : records()) {
    std::printf("%-16s %s%s%s\n", r.name.c_str(), r.help.c_str(), r.getCommand ? "" : " [set only]",
                r.setCommand ? "" : " [read only]");
  }
  return 0;
}

// UID USER PASS and one command's words.
bool parse(const std::vector<std::string>& words, Args* a) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& s = words[i];
    if (s == "--timeout" && i + 1 < words.size()) {
      if (!zo::tools::parseSeconds(words[++i].c_str(), &a->timeout)) return false;
    } else if (s == "--size" && i + 1 < words.size()) {
      if (!parseNumber(words[++i], 0, 1 << 20, &a->size)) return false;
    } else if (s.rfind("--", 0) == 0) {
      return false;
    } else {
      positional.push_back(s);
    }
  }
  if (positional.size() < 4) return false;
  a->uid = positional[0], a->user = positional[1], a->pass = positional[2], a->action = positional[3];
  if (a->action == "reboot" || a->action == "reset") return positional.size() == 4;
  if (a->action == "raw") {
    a->rest.assign(positional.begin() + 4, positional.end());
    return a->rest.size() == 1 || a->rest.size() == 2;
  }
  if ((a->action != "get" && a->action != "set") || positional.size() < 5) return false;
  a->name = positional[4];
  for (size_t i = 5; i < positional.size(); ++i) {
    size_t eq = positional[i].find('=');
    if (eq == std::string::npos || eq == 0) return false;
    a->given.emplace_back(positional[i].substr(0, eq), positional[i].substr(eq + 1));
  }
  return true;
}

std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) s += {digits[c >> 4], digits[c & 15]};
  return s;
}

bool unhex(const std::string& text, Bytes* out) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    long long v;
    if (!parseNumber("0x" + text.substr(i, 2), 0, 255, &v)) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

void printReply(const Reply& r) {
  std::printf("reply 0x%04X status %d size %d\n", r.type, r.status, r.size);
  std::fflush(stdout);
}

// Sends and waits; 0, 4 or 1 as the command exits.
int exchange(ParamSession& s, int command, const Bytes& payload, const std::function<void(MyDefCamera&)>& via,
             double timeout, Reply* reply) {
  s.forget();
  if (via)
    via(s.appCamera());
  else
    s.appCamera().requestWithCommand(command, payload.empty() ? nullptr : payload.data(),
                                     int(payload.size()));
  if (!s.waitReply(command, timeout, reply)) {
    std::printf("no reply to 0x%04X within %g s\n", command, timeout);
    return 1;
  }
  printReply(*reply);
  return reply->status < 0 || reply->size < 0 ? 4 : 0;
}

// Reads a record (every packet of it); its bytes (the last packet) and fields.
int readRecord(ParamSession& s, const Record& rec, const Values& given, double timeout, Bytes* bytes,
               Values* fields) {
  std::string error;
  Bytes request = rec.getRequest ? rec.getRequest(given, &error) : Bytes{};
  if (!error.empty()) {
    std::fprintf(stderr, "param: %s\n", error.c_str());
    return 2;
  }
  Reply reply;
  int code = exchange(s, rec.getCommand, request, nullptr, timeout, &reply);
  for (;;) {
    if (code != 0) return code;
    if (int(reply.data.size()) < rec.minReplySize) {
      std::printf("short reply: %zu bytes, the record has %d\n", reply.data.size(), rec.minReplySize);
      return 1;
    }
    if (!rec.read(reply.data, fields)) {
      std::printf("unreadable reply\n");
      return 1;
    }
    *bytes = reply.data;
    // Packets of a scan: the u32 at 4 marks the last one.
    bool last = reply.data.size() < 8 || reply.data[4] != 0;
    if (!rec.packets || last) return 0;
    if (!s.waitReply(rec.getCommand, timeout, &reply)) {
      std::printf("no last packet of 0x%04X within %g s\n", rec.getCommand, timeout);
      return 1;
    }
    printReply(reply);
    code = reply.status < 0 || reply.size < 0 ? 4 : 0;
  }
}

int runRecord(ParamSession& s, const Args& a, const Record& rec) {
  Bytes current;
  Values fields;
  if (a.action == "get") {
    if (!rec.getCommand) {
      std::fprintf(stderr, "param: %s cannot be read\n", rec.name.c_str());
      return 2;
    }
    int code = readRecord(s, rec, a.given, a.timeout, &current, &fields);
    for (const auto& [k, v] : fields) std::printf("%s=%s\n", k.c_str(), v.c_str());
    return code;
  }
  if (!rec.setCommand || !rec.build) {
    std::fprintf(stderr, "param: %s cannot be set\n", rec.name.c_str());
    return 2;
  }
  if (rec.getCommand && !rec.packets) {
    int code = readRecord(s, rec, a.given, a.timeout, &current, &fields);
    if (code != 0) return code;
  }
  std::string error;
  Request request = rec.build(current, a.given, Context{a.user, a.pass}, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "param: %s\n", error.c_str());
    return 2;
  }
  if (a.size >= 0) {
    if (request.via) {
      std::fprintf(stderr, "param: --size does not apply to %s\n", rec.name.c_str());
      return 2;
    }
    request.payload.resize(size_t(a.size), 0);
  }
  Reply reply;
  return exchange(s, rec.setCommand, request.payload, request.via, a.timeout, &reply);
}

// One parsed command: its record, or the raw command's id and payload.
struct Command {
  Args args;
  const Record* record = nullptr;
  long long rawId = 0;
  Bytes rawPayload;
};

// 0, or the exit code of a usage error.
int prepare(const std::vector<std::string>& words, Command* c) {
  Args& a = c->args;
  if (!parse(words, &a)) return usage();
  if (a.action == "get" || a.action == "set") {
    c->record = findRecord(a.name);
    if (!c->record) {
      std::fprintf(stderr, "param: no record %s (zo-cli param list)\n", a.name.c_str());
      return 2;
    }
  }
  if (a.action == "raw" && (!parseNumber(a.rest[0], 0, 0xFFFF, &c->rawId) ||
                            (a.rest.size() == 2 && !unhex(a.rest[1], &c->rawPayload))))
    return usage();
  return 0;
}

int runCommand(ParamSession& s, const Command& c) {
  const Args& a = c.args;
  if (c.record) return runRecord(s, a, *c.record);
  Reply reply;
  if (a.action == "raw") {
    int code = exchange(s, int(c.rawId), c.rawPayload, nullptr, a.timeout, &reply);
    if (code != 1) std::printf("payload %s\n", hex(reply.data).c_str());
    return code;
  }
  return exchange(s, a.action == "reboot" ? kCmdReboot : kCmdReset, {}, nullptr, a.timeout, &reply);
}

int run(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "list" || std::string(argv[1]) == "--help")) return list();
  if (argc < 4) return usage();
  // UID USER PASS, then the commands between ";" words.
  const std::vector<std::vector<std::string>> lists = zo::tools::commandLists(argc, argv, 4);
  std::vector<Command> commands(lists.size());
  for (size_t k = 0; k < lists.size(); ++k) {
    std::vector<std::string> words = {argv[1], argv[2], argv[3]};
    words.insert(words.end(), lists[k].begin(), lists[k].end());
    if (int code = prepare(words, &commands[k])) return code;
  }
  const Args& first = commands.front().args;
  ParamSession s;
  zo::tools::CameraArgs login;
  login.uid = first.uid, login.user = first.user, login.pass = first.pass, login.timeout = first.timeout;
  if (!s.open(login)) {
    std::printf(s.wrongPassword() ? "wrong password\n" : "not logged in within %g s\n", first.timeout);
    return s.wrongPassword() ? 3 : 1;
  }
  if (commands.size() == 1) return runCommand(s, commands.front());
  int result = 0;
  for (size_t k = 0; k < commands.size(); ++k) {
    std::string text;
    for (const std::string& w : lists[k]) text += (text.empty() ? "" : " ") + w;
    std::printf("== %s\n", text.c_str());
    const int code = runCommand(s, commands[k]);
    std::printf("exit %d\n", code);
    std::fflush(stdout);
    if (result == 0) result = code;
  }
  return result;
}

}  // namespace

ZO_TOOL_ENTRY("param",
              "param UID USER PASS get|set NAME [FIELD=VALUE...] | reboot | reset | raw ID [HEX]: camera "
              "parameter records (param list names them)",
              run);

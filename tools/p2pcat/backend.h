// p2pcat backends: one per peer-to-peer stack. A backend file defines a Backend subclass and
// registers a factory under its name with P2PCAT_BACKEND("name", Class); main.cpp picks "zoppp"
// by default and "lkcs" with --lkcs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace p2pcat {

struct Options {
  std::string did;
  std::string init;  // init string of the stack
  int channel = 0;
  bool lanOnly = false;
  bool relayOnly = false;
  int seconds = 60;  // connect/listen time-out and inactivity limit
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int init(const Options& o) = 0;     // 0 on success
  virtual int listen(const Options& o) = 0;   // handle >= 0 or a negative code
  virtual int connect(const Options& o) = 0;  // handle >= 0 or a negative code
  // Queues all len bytes (waiting as long as needed); len or a negative code.
  virtual int write(int h, int channel, const uint8_t* data, int len) = 0;
  // Reads up to *len bytes within ms; 0 when *len bytes came, isTimeout() when fewer, else a
  // negative code. *len is set to the bytes read in every case.
  virtual int read(int h, int channel, uint8_t* buf, int* len, int ms) = 0;
  virtual bool isTimeout(int code) const = 0;
  virtual std::string mode(int h) = 0;  // "direct", "LAN" or "relay"
  virtual void close(int h) = 0;
  virtual void deinit() = 0;
};

using Factory = std::function<std::unique_ptr<Backend>()>;
std::map<std::string, Factory>& backends();

struct Registrar {
  Registrar(const char* name, Factory f) { backends()[name] = std::move(f); }
};

}  // namespace p2pcat

#define P2PCAT_CAT2(a, b) a##b
#define P2PCAT_CAT(a, b) P2PCAT_CAT2(a, b)
#define P2PCAT_BACKEND(name, Class)                                 \
  static ::p2pcat::Registrar P2PCAT_CAT(p2pcat_backend_, __LINE__)( \
      name, [] { return std::unique_ptr<::p2pcat::Backend>(new Class()); })

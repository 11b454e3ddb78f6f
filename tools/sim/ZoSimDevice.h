// The simulated camera's parameters and answers: one device per process, shared by every
// connection. It answers the IO-control requests of logged-in sessions from a table of handlers
// (one file per area: system and time, account, Wi-Fi, alarms, storage, PTZ), keeps its state,
// refuses (status -1, logged) what is out of range or of the wrong size, and writes the state file
// and the command log. The camera peer (ZoCameraPeer) carries the sessions, the logins and the
// media; it asks the device for everything else.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct ZoSimFault {
  enum class Kind { Refuse, Silent, Size, Drop, Delay, Status, NeverLast } kind = Kind::Refuse;
  int value = 0;
};
// "ID:refuse|silent|size=N|drop|delay=MS|status=N|never-last" (ID in hex with 0x, or decimal).
bool ZoSimParseFault(const std::string& text, int* id, ZoSimFault* out);

struct ZoSimAp {
  std::string ssid, key;
  int mode = 0, encryption = 6, signal = -50;
};
// Lines "SSID,mode,encryption,signal,key"; false when the file cannot be read or a line is malformed.
bool ZoSimReadAps(const std::string& path, std::vector<ZoSimAp>* out);

struct ZoSimDeviceOptions {
  std::string profile = "new";  // new, old, mixed, fish
  std::string user = "admin", pass;
  std::string name = "zo-sim camera", model = "C9Sn-SIM", firmware = "V2.1.0-20200101", webVersion = "W1.0.0";
  std::string mac = "00:11:22:33:44:55", wifiMac = "00:11:22:33:44:56";
  uint32_t netType = 0;
  uint32_t userCount = 1;
  std::string ip = "127.0.0.1", mask = "255.0.0.0", gateway = "127.0.0.1", dns = "127.0.0.1";
  std::string statePath;     // empty: no state file
  std::FILE* log = nullptr;  // the command log; nullptr: none
  int rebootMs = 3000;       // -1: never comes back
  int motionAreas = 4;
  int scanPerPacket = 0;  // 0x417C entries per packet; 0: all in one
  std::vector<ZoSimAp> aps;
  bool wifiSetDrop = false;
  int64_t sdCapacityMb = 8192;  // 0: no card
  int64_t sdUsedBytes = 0;      // the recordings on the card
  int sdFormatState = 0;
  int formatMs = 2000;
  int alarmEverySeconds = 0;  // device alarm events; 0: none
  std::multimap<int, ZoSimFault> faults;
};

// What the device answers to one request.
struct ZoSimAnswer {
  bool reply = true;  // false: no answer at all
  int32_t status = 0;
  std::vector<std::vector<uint8_t>> packets{{}};  // one reply per packet, in order
  int delayMs = 0;                                // wait before replying
  bool closeAfter = false;                        // close this connection after the reply
  bool rebootAfter = false;  // close every connection and refuse them for the reboot time
};

class ZoSimDevice {
 public:
  explicit ZoSimDevice(ZoSimDeviceOptions options);

  // The answer to `command` from a logged-in connection (payload deciphered); faults applied.
  ZoSimAnswer handle(int connection, int command, const std::vector<uint8_t>& payload);
  // True when the device answers `command` itself (the peer answers the rest).
  bool answers(int command) const;
  // The fault configured for `command`, or nullptr.
  const ZoSimFault* fault(int command) const;

  // Capability bits of the profile, added to the bitmap (256 bytes).
  void offerCapabilities(std::vector<uint8_t>& bitmap) const;
  std::string user() const;
  std::string password() const;
  // False while the device is restarting: connections are closed, logins refused.
  bool up() const;
  // Changes at every restart: a connection opened under another generation closes.
  int generation() const;
  // Device alarms: the number raised so far (every --alarm-every seconds and by raiseAlarm()).
  int alarms() const;
  void raiseAlarm();
  // The SD card has been formatted since start: its recording list is empty.
  bool sdFormatted() const;
  bool fishEye() const { return options_.profile == "fish"; }

  // One line of the command log, and the count of the request (the state file is rewritten).
  void logRequest(int connection, int command, const char* status, const uint8_t* payload, size_t size,
                  bool masked = false);
  std::map<int, int> counts() const;
  // Brings a PTZ move up to now; the state file is rewritten when the position changed.
  void tick();
  // PTZ position (steps) and the counted function codes 9 to 14.
  void ptzPosition(int* pan, int* tilt) const;
  std::map<int, int> ptzCodes() const;

  // Writes the state file now (it is also rewritten after every request).
  void save();
  // The whole state as the state file holds it.
  nlohmann::json stateJson() const;
  // Seeds the state from a state file's JSON (keys absent keep their values); false on a bad value.
  bool loadState(const nlohmann::json& state);

 private:
  using Handler = ZoSimAnswer (ZoSimDevice::*)(int connection, int command,
                                               const std::vector<uint8_t>& payload);
  struct Entry {
    int id;
    Handler handler;
    size_t size;  // exact request size; SIZE_MAX: any
  };
  static const std::vector<Entry>& table();
  const Entry* entry(int command) const;
  void reset();  // the defaults (under mutex_)
  void saveLocked();
  // Closes every connection and refuses logins for the restart time; the answer to the request.
  ZoSimAnswer restartLocked();
  nlohmann::json stateLocked() const;
  void moveLocked() const;  // brings the PTZ position up to now
  std::vector<uint8_t>& record(const std::string& name);
  static ZoSimAnswer refused();
  static ZoSimAnswer ok(std::vector<uint8_t> payload = {});

  // System, time, reboot (ZoSimDeviceSystem.cpp)
  ZoSimAnswer getRecord(int, int command, const std::vector<uint8_t>&);
  ZoSimAnswer setRecord(int, int command, const std::vector<uint8_t>& payload);
  ZoSimAnswer empty(int, int, const std::vector<uint8_t>&);
  ZoSimAnswer getTime(int, int, const std::vector<uint8_t>&);
  ZoSimAnswer setTime(int, int, const std::vector<uint8_t>&);
  ZoSimAnswer reboot(int, int command, const std::vector<uint8_t>&);
  // Account (ZoSimDeviceAccount.cpp)
  ZoSimAnswer changePassword(int, int command, const std::vector<uint8_t>& payload);
  // Wi-Fi (ZoSimDeviceWifi.cpp)
  ZoSimAnswer wifiGet(int, int command, const std::vector<uint8_t>&);
  ZoSimAnswer wifiScan(int, int command, const std::vector<uint8_t>&);
  ZoSimAnswer wifiSet(int, int command, const std::vector<uint8_t>& payload);
  // Alarms (ZoSimDeviceAlarm.cpp)
  ZoSimAnswer motionGet(int, int, const std::vector<uint8_t>& payload);
  ZoSimAnswer motionSet(int, int command, const std::vector<uint8_t>& payload);
  // SD card, recording, schedule (ZoSimDeviceStorage.cpp)
  ZoSimAnswer sdState(int, int command, const std::vector<uint8_t>&);
  ZoSimAnswer sdFormat(int, int, const std::vector<uint8_t>&);
  // PTZ (ZoSimDevicePtz.cpp)
  ZoSimAnswer ptzMove(int, int, const std::vector<uint8_t>& payload);
  ZoSimAnswer ptzPreset(int, int, const std::vector<uint8_t>& payload);
  // Validation of a set before it is stored; true when acceptable.
  bool validRecord(const std::string& name, const std::vector<uint8_t>& payload) const;

  const ZoSimDeviceOptions options_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;  // guards everything below
  std::map<std::string, std::vector<uint8_t>> records_;
  std::vector<std::vector<uint8_t>> areas_;  // MdParam of areas 1..N
  std::string user_, password_;
  int64_t clockOffset_ = 0;         // device clock less host clock, seconds
  mutable int pan_ = 0, tilt_ = 0;  // brought up to date on reading while a move lasts
  int moveCode_ = 0;                // 1..4 while moving
  mutable std::chrono::steady_clock::time_point moveSince_;
  std::map<int, std::pair<int, int>> presets_;
  std::map<int, int> ptzCodes_;
  bool sdFormatted_ = false;
  std::map<int, int> counts_;
  std::chrono::steady_clock::time_point downUntil_{};
  bool downForever_ = false;
  int generation_ = 0;
  int extraAlarms_ = 0;
};

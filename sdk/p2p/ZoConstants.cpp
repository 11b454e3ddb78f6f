#include "sdk/p2p/ZoConstants.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/folders.h"
#include "transport/lkcs/LKCS_API.h"
#include "transport/zoppp/ZO_CommonUtils.h"

namespace {
// Init strings 1 to 16 (2 and 4 are made at run time, see ZoInitString).
const char* const kInitStrings[16] = {
    "IJJDFWUPURTUZACELXOHXPMJSDQNRYPNVIKJSDCZVRYXXUFCKMUEETSHADADIDFNNTYYIWQQUYRBLELHIWNMOVZGGLXCCLIIIPIOLHOW"
    "FE-$$",
    "RKCQQQVWKGKPVKMMZHTBQJGVEXXXWHVHTPYWZISHIJXKAJXNLHVLZRVPIAJHSHTBSWHFATLJQRGKHNCRIZTM",
    "LFGKIGRJGWPMQGOJPTKPQMZBNYVXOEYTFUHMTVHDCYNKDKLYOFBUZRPUYCDOQJLBASUVUJXBLEATIIHQJSPSXNHSAIEHVBAYMRVZLBRI"
    "WF-$$",
    "XFZOIMQRJHZIGAEODBERTKGEMXWVBXKCMIUQDATMTJPOMKCOMKYZFYBPBZQODZCUPKJWQVKBYXYMSIPIPD-$$",
    "AAIIIWTUYUPOXRRWYRGSMVIADHRZKYBTHZGONZSHAMXODYSLSQXLRSZTNJFBXMRCSSBUMSNLEN-$$",
    "TITFPJEVBEKACASFBSFIDNIQHUTZXXQWWZAFRBITDKFGTBUUOXTTZYTTBHXUEPEAUTRSJANMXBBQIWYWSLJRMMMFHEFZIAPX",
    "WFTEUDXZYBXUEOZUHXICDYARBJVITSEBEMWIGBMNMEVTTMHQFQVLABOMYPGQZKWJDKLNKARLFCDZTZGDJEVRBXXJHNTWQX",
    "KWOROGAVWSPAXLNMERQPJDEXJPOOGYDUZBQZILPCLBBEAOJAZHLRGCVNPQAHDDPTIBENLWYYFHIHMSAM",
    "FYGMRBIOOHFUMMLALUNAYPJMNXWIXAZCQPCLDXGTTWIRQLNRSOWIIMWMFTLXFXIXIUDLAZNRIEZJHMJOPI",
    "TZBARLOFXKBVQGSSJQUTJHRFOSTXQXDOWAXFMFOAXDQCEJCQAAWZFTEDPRLXWUWAUXDJNPICTJSGUZMZGT",
    "VVSNBOVYBYXJSWAXMLWPTBKPJZHRGVCISPOGETXIZGAVFCBBUTVHMDIJZVVHIHQPZCROUKDPZZIYVMJUKA-$$",
    "LADWNLDEGWZYTNEKVXKAKIKVQYZMKQHGNCFTKKEPCFIANPDYPGBNHAZFLVHRNUUJVNRKZYTFGRNLHI-$$",
    "EVUNKAAVNBWZUAPXEDPVXBTVYBHAQXRRXUCSTDOSJIITJAMNXTKWDPCNQFRUZEORCJOAMOTRWHJTXIIVFEIX-$$",
    "YJDXNDXBGAXMMVOYNSPZBCMQXNYVGFCKRARZJMTSKCGRGJVVBTIBPTTPNZKKTTANMRQXHCJTDBRXXYQS-$$",
    "HWMFJSTJSZUTTDWABMCYGPKHWXVMPOJNGIONBZLROEUYYBWOYMGVDIETIKJZAEBUPDMKZCEEZZLJBTVPXL-$$",
    "IYYRIMTQKNVPNZJSNKNBCUOCLIBJFWTVAXHKEOFPJVXNTQKFKESGIKTWJESRYYRYDBARLAYATJHWJQUSAR-$$",
};
// Push servers A to I.
const char* const kPushServers[9] = {
    "198.51.100.11", "198.51.100.12", "198.51.100.13", "198.51.100.14", "198.51.100.15",
    "198.51.100.16", "198.51.100.17", "198.51.100.18", "198.51.100.19",
};
const char* const kUidListServers[2] = {"203.0.113.10", "203.0.113.11"};
}  // namespace

// The stacks are started with init strings 2 (LKCS) and 4 (native), and 4 is the fallback for
// unknown prefixes, so those two must decode: they are made from the platform server list with
// the stacks' own encoders. The list is the loopback address unless ZO_P2P_SERVER names one.
namespace {
std::string platformServer() {
  const char* s = std::getenv("ZO_P2P_SERVER");
  return (s && *s) ? s : "127.0.0.1";
}
}  // namespace

const char* ZoInitString(int n) {
  static std::once_flag once;
  static std::string lkcs, native;
  if (n == 2 || n == 4) {
    std::call_once(once, [] {
      std::string host = platformServer();
      std::string names = host + "," + host + "," + host + ",";
      char out[1024] = {};
      if (LKCS_EncodeServerString(names.c_str(), "", out, sizeof out) >= 0) lkcs = out;
      native = zo::p2p::ZO_MakeInitString(&host, 1);
    });
    return n == 2 ? lkcs.c_str() : native.c_str();
  }
  return (n >= 1 && n <= 16) ? kInitStrings[n - 1] : "";
}

const char* ZoPushServer(char letter) {
  return (letter >= 'A' && letter <= 'I') ? kPushServers[letter - 'A'] : "";
}

std::string ZoUidListServer(int which) {
  if (const char* host = std::getenv("ZO_UIDLIST_HOST"); host && *host) return host;
  return kUidListServers[which == 0 ? 0 : 1];
}

std::string ZoDisplayName() { return zo::folders::appName(); }

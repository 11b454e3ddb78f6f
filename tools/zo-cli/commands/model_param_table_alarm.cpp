// zo-cli param: the records of the alarm, SD-card and recording pages.
#include "app/model/PayloadAlarm.h"
#include "app/model/PayloadRecording.h"
#include "tools/zo-cli/commands/param_record.h"

namespace zo::tools::param {

namespace {

// Wraps a plain parse function so that describe can call it with a byte vector. With settable
// false, model stays empty. The build that describe makes calls model without checking it, so such
// a record must keep set command 0.
template <class R>
Codec<R> codecOf(std::shared_ptr<R> (*parse)(const uint8_t*, int), bool settable = true) {
  Codec<R> c;
  c.parse = [parse](const Bytes& b) { return parse(b.data(), static_cast<int>(b.size())); };
  if (settable) c.model = [](const R& r) { return r.model(); };
  return c;
}

// The get request that the camera's wrappers send: a fresh record's image.
template <class R>
void zeroRecordRequest(Record& rec) {
  // The given fields and the error pointer are ignored: whatever the command line says, the
  // payload is the image of a default-constructed R.
  rec.getRequest = [](const Values&, std::string*) { return R().model(); };
}

// Both motion records read with 0x5101 and share this field list; only the set command differs.
// The getRequest that describe leaves unset is filled in here, because this get has to name an
// area.
Record motion(const char* name, const char* help, int setCommand) {
  using R = MdParam;
  Record rec = describe<R>(name, help, 0x5101, setCommand, R::kSize, codecOf<R>(&R::initWithData),
                           {number("u32Channel", &R::u32Channel), number("u32Area", &R::u32Area),
                            number("u32Enable", &R::u32Enable), number("u32X", &R::u32X),
                            number("u32Y", &R::u32Y), number("u32Width", &R::u32Width),
                            number("u32Height", &R::u32Height), number("u32Sensi", &R::u32Sensi)});
  // The area asked for is the one given (area 1 when none is).
  rec.getRequest = [](const Values& given, std::string* error) {
    // The loop does not stop at the first match, so the last u32Area wins: u32Area=2 u32Area=3
    // asks for area 3. Other fields are passed over without an error.
    long long area = 1;
    for (const auto& [k, v] : given)
      if (k == "u32Area" && !parseNumber(v, 0, 0xFFFFFFFFLL, &area)) {
        *error = "bad value for u32Area: \"" + v + "\"";
        // The empty payload is returned together with a filled *error, and it is the error that
        // marks the failure.
        return Bytes{};
      }
    return MdParam::requestModelWithArea(area);
  };
  return rec;
}

// The week as seven strings of 48 slots, "P" record and "N" do not, Sunday first.
Field<QuantumTime> day(int d) {
  // Both lambdas capture d by value because they live on in the table long after this call has
  // returned.
  return {"day" + std::to_string(d),
          [d](const QuantumTime& q) {
            std::string s;
            // Any nonzero slot prints as P, so a reply holding a value other than 0 or 1 is shown
            // as P too, and setting that day from the printed string writes 1 there.
            for (int slot : *q.quanTimeArray[d]) s.push_back(slot ? 'P' : 'N');
            return s;
          },
          [d](QuantumTime& q, const std::string& s) {
            // Length and letters are checked before the first write, so a refused string leaves
            // the day as it was. A string of 47 letters or one with a lower-case p is refused.
            if (s.size() != RecordDayModel::kSlots || s.find_first_not_of("PN") != std::string::npos)
              return false;
            // In place: a schedule read from a reply shares these slots with its day models.
            for (size_t j = 0; j < s.size(); ++j) (*q.quanTimeArray[d])[j] = s[j] == 'P' ? 1 : 0;
            return true;
          }};
}

}  // namespace

// Appends to the caller's table, and the order here is the order in the table. Each block has its
// own scope so that R can name a different class each time.
void addAlarmRecords(std::vector<Record>& out) {
  out.push_back(motion("motion", "motion area (0x5101 / 0x5102; get u32Area=N reads area N)", 0x5102));
  out.push_back(motion("motion-new", "motion area, newer set (0x5101 / 0x4182)", 0x4182));
  {
    using R = AudioAlarmParam;
    out.push_back(describe<R>("sound-alarm", "sound alarm (0x5105 / 0x5106)", 0x5105, 0x5106, R::kSize,
                              codecOf<R>(&R::initWithData),
                              {number("u32Channel", &R::u32Channel), number("u32Enable", &R::u32Enable),
                               number("u32Sensi", &R::u32Sensi), number("u32conti", &R::u32conti)}));
    // Has to come straight after the push_back, since out.back() must still be the record just
    // added.
    zeroRecordRequest<R>(out.back());
  }
  {
    using R = ExternalAlarmParam;
    out.push_back(describe<R>("external-alarm", "external input alarm (0x5103 / 0x5104)", 0x5103, 0x5104,
                              R::kSize, codecOf<R>(&R::initWithData),
                              {number("u32Channel", &R::u32Channel), number("u32Enable", &R::u32Enable),
                               number("u32Mode", &R::u32Mode)}));
    zeroRecordRequest<R>(out.back());
  }
  {
    using R = AlarmLinkageParam;
    out.push_back(describe<R>("linkage", "alarm linkage (0x5107 / 0x5108)", 0x5107, 0x5108, R::kSize,
                              codecOf<R>(&R::initWithData),
                              {number("u32Channel", &R::u32Channel), number("u32EmailSnap", &R::u32EmailSnap),
                               number("u32SDSnap", &R::u32SDSnap), number("u32SDRec", &R::u32SDRec),
                               number("u32FtpRec", &R::u32FtpRec), number("u32FtpSnap", &R::u32FtpSnap),
                               number("u32Relay", &R::u32Relay), number("u32RelayTime", &R::u32RelayTime),
                               number("u32PTZ", &R::u32PTZ), number("u32Svr", &R::u32Svr)}));
    zeroRecordRequest<R>(out.back());
  }
  {
    using R = alarmSoundModel;
    // Unlike the three records above, this one gets no zeroRecordRequest, so its getRequest stays
    // empty.
    out.push_back(describe<R>("alarm-sound", "alarm sound (0x4185 / 0x4186)", 0x4185, 0x4186, R::kSize,
                              codecOf<R>(&R::initWithData),
                              {flag("enable", &R::enable), number("SoundType", &R::SoundType),
                               number("TimeLast", &R::TimeLast), text("Reserve", &R::Reserve)}));
  }
  {
    using R = SDCard;
    // describe takes its fields by value, so the first record keeps its own copy and the push_back
    // below adds s32format to the second one only.
    std::vector<Field<R>> fields = {number("u32Channel", &R::u32Channel), number("u32Status", &R::u32Status),
                                    number("u32Space", &R::u32Space),
                                    number("u32LeftSpace", &R::u32LeftSpace)};
    out.push_back(describe<R>("sd", "SD card status (0x7112)", 0x7112, 0, R::kSize,
                              codecOf<R>(&R::initWithData, false), fields));
    fields.push_back(number("s32format", &R::s32format));
    // Same class as the record above, but with its own parse function and minimum reply size. Both
    // are read-only: the set command is 0 and the codec has no model.
    out.push_back(describe<R>("sd-state", "SD card state form (0x4187)", 0x4187, 0, R::kStateSize,
                              codecOf<R>(&R::initWithStateCheckData, false), fields));
  }
  {
    // Filled in by hand because describe's build reports an empty payload as an error, while an
    // empty payload is just what this command sends. With getCommand 0 and no read function it
    // cannot be read.
    Record format;
    format.name = "format";
    format.help = "format the SD card (0x7113, no fields)";
    format.setCommand = 0x7113;
    format.build = [](const Bytes&, const Values& given, const Context&, std::string* error) {
      // The returned request is empty in both cases, so only *error tells a refusal from a valid
      // format request.
      if (!given.empty()) *error = "format has no fields";
      return Request{};
    };
    out.push_back(format);
  }
  {
    using R = RecAutoParam;
    out.push_back(describe<R>("recording", "recording parameters (0x6105 / 0x6106)", 0x6105, 0x6106, R::kSize,
                              codecOf<R>(&R::initWihtData),
                              {number("u32Channel", &R::u32Channel), number("u32Enable", &R::u32Enable),
                               number("u32FileLen", &R::u32FileLen), number("u32Stream", &R::u32Stream)}));
  }
  {
    using R = QuantumTime;
    // The list becomes u32QtType, day0, day1 and so on up to kDays - 1. When build is given a
    // current reply, a command with only day3 changes that day and keeps the others as read;
    // without one, the others hold what a new QuantumTime holds.
    std::vector<Field<R>> fields = {number("u32QtType", &R::u32QtType)};
    for (int d = 0; d < R::kDays; ++d) fields.push_back(day(d));
    out.push_back(describe<R>("schedule",
                              "weekly schedule (0x6107 / 0x6108; day0 Sunday .. day6, 48 P/N each)", 0x6107,
                              0x6108, R::kSize, codecOf<R>(&R::initWithData), fields));
  }
}

}  // namespace zo::tools::param

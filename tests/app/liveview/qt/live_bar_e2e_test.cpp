// The live control bar end to end: the real client, logged in, talks to a simulated camera from a
// PCM file standing in for the microphone and listens to the camera's tone through OpenAL Soft's
// wave-file backend. The pane's talk and listen icons follow the buttons; the camera logs the talk
// and listen commands and receives talk frames; the volume slider at half plays the tone at half
// the amplitude it had at full volume in the wave file (read back with ffmpeg). Without a
// microphone and without a sound output both buttons go back off with a notice saying why.
#include <algorithm>
#include <cstdlib>

#include "app/liveview/core/bar/ControlBarPresenter.h"
#include "tests/app/liveview/qt/live_e2e_fixture.h"

namespace {

using namespace livee2e;
using namespace e2e;

// The 16-bit samples of a wave file as ffmpeg decodes them (empty when it cannot).
std::vector<int> waveSamples(const std::string& wav) {
  std::istringstream out(shell("ffmpeg -v error -i '" + wav + "' -f s16le -ac 1 - | od -An -td2 -v"));
  std::vector<int> samples;
  for (int v; out >> v;) samples.push_back(v);
  return samples;
}

// The loudest sample of `samples` in [from, to).
int peak(const std::vector<int>& samples, size_t from, size_t to) {
  int p = 0;
  for (size_t i = from; i < std::min(to, samples.size()); ++i) p = std::max(p, std::abs(samples[i]));
  return p;
}

TEST_F(LiveE2E, TalkAndListenLightThePaneAndTheVolumeScalesTheSound) {
  const std::string uid = uidOf(1);
  // OpenAL Soft writes what the client plays, 8 kHz mono 16-bit, to a wave file.
  const std::string wav = home + "/out.wav", conf = home + "/alsoft.conf";
  std::ofstream(conf) << "[general]\nfrequency = 8000\nchannels = mono\nsample-type = int16\n[wave]\nfile = "
                      << wav << "\n";
  const std::string mic = home + "/mic.pcm";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=300:sample_rate=8000 -t 5 -f s16le "
                         "-ac 1 '" +
                         mic + "'")
                            .c_str()),
            0);
  auto icons = [](const char* talk, const char* listen) {
    return std::string("\"text=") + talk + " " + listen + " alarm_nor videoRec_nor\"";
  };
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-for livePaneLabel0 text=" + uid + " 30\n";
  script += "page local\nwait-for UserLoginWindowController visible 10\nlogin admin \"\"\n";
  script += "wait-for localPlayVC visible 10\npage live\nwait-for liveShowVC visible 10\n";
  script += "click liveBarTalk\nwait-for livePaneIcons0 " + icons("talk_Sel", "voiceClose_nor") + " 10\n";
  script += "click liveBarListen\nwait-for livePaneIcons0 " + icons("talk_Sel", "voiceClose_sel") + " 10\n";
  script += "shot " + driveWord(home + "/on") + "\n";
  // The tone at full volume for a while, then at half once the slider has settled.
  script += "wait 3000\nslide liveBarVolume 50%\nwait-for liveBarTalk enabled 10\nwait 3000\n";
  script += "shot " + driveWord(home + "/half") + "\n";
  script += "click liveBarListen\nclick liveBarTalk\n";
  script += "wait-for livePaneIcons0 " + icons("talk_nor", "voiceClose_nor") + " 10\n";
  script += "shot " + driveWord(home + "/off") + "\nquit\n";
  ASSERT_EQ(drive(script, 1, "--log-commands", "160x96",
                  {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf}, {"ZO_CAPTURE_FILE", mic}}),
            0)
      << slurp(home + "/rig.log");

  // The camera was asked to listen and to take talk, once each, and stopped both; talk frames came.
  const std::string log = slurp(home + "/rig/" + uid + ".log");
  EXPECT_EQ(countOf(log, "cmd 0x3103 "), 1u);
  EXPECT_EQ(countOf(log, "cmd 0x3104 "), 1u);
  EXPECT_EQ(countOf(log, "cmd 0x1011 "), 1u);
  EXPECT_EQ(countOf(log, "cmd 0x1012 "), 1u);
  const size_t talk = log.find("talk: frames ");
  ASSERT_NE(talk, std::string::npos) << log;
  EXPECT_GT(std::atoi(log.c_str() + talk + 13), 0) << log.substr(talk, 80);

  // The shot's bar: both buttons on, the sound played at the slider's gain; then both off.
  const QJsonObject on = shot("on")["bar"].toObject(), half = shot("half")["bar"].toObject(),
                    off = shot("off")["bar"].toObject();
  EXPECT_TRUE(on["talk"].toBool());
  EXPECT_TRUE(on["listen"].toBool());
  EXPECT_DOUBLE_EQ(on["volume"].toDouble(), 1.0);
  EXPECT_NEAR(half["volume"].toDouble(), 0.5, 0.01);
  const QJsonObject sound = half["sound"].toObject();
  EXPECT_EQ(sound["uid"].toString().toStdString(), uid);
  EXPECT_GT(sound["blocksPlayed"].toDouble(), 0);
  EXPECT_NEAR(sound["gain"].toDouble(), 0.5, 0.01);
  EXPECT_FALSE(off["talk"].toBool());
  EXPECT_FALSE(off["listen"].toBool());
  EXPECT_FALSE(off.contains("sound"));

  // The tone at full volume, then its last half second at half volume.
  const std::vector<int> samples = waveSamples(wav);
  size_t last = samples.size();
  while (last > 0 && std::abs(samples[last - 1]) < 100) --last;
  ASSERT_GT(last, 8000u) << "no sound in " << wav;
  const int fullPeak = peak(samples, 0, last), halfPeak = peak(samples, last - 4000, last);
  ASSERT_GT(fullPeak, 1000);
  EXPECT_NEAR(double(halfPeak) / fullPeak, 0.5, 0.05) << "full " << fullPeak << ", half " << halfPeak;
}

// The capture file is missing and OpenAL Soft has no driver it can use: talk and listening are
// refused with their notices, the camera is asked for neither, and the pane's icons stay off.
TEST_F(LiveE2E, WithoutMicrophoneOrSoundOutputTheButtonsGoBackOffWithANotice) {
  const std::string uid = uidOf(1);
  const std::string noMicrophone = zo::liveview::kNoMicrophoneNotice,
                    noOutput = zo::liveview::kNoSoundOutputNotice;
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-for livePaneLabel0 text=" + uid + " 30\n";
  script += "page local\nwait-for UserLoginWindowController visible 10\nlogin admin \"\"\n";
  script += "wait-for localPlayVC visible 10\npage live\nwait-for liveShowVC visible 10\n";
  script += "click liveBarTalk\nwait-for NoticeLabel text=" + noMicrophone + " 10\nshot " +
            driveWord(home + "/talk") + "\n";
  script += "click liveBarListen\nwait-for NoticeLabel text=" + noOutput + " 10\nshot " +
            driveWord(home + "/listen") + "\n";
  script += "quit\n";
  ASSERT_EQ(
      drive(script, 1, "--log-commands", "160x96",
            {{"ALSOFT_DRIVERS", "no-such-driver"}, {"ZO_CAPTURE_FILE", home + "/no-such-microphone.pcm"}}),
      0)
      << slurp(home + "/rig.log");

  for (const char* name : {"talk", "listen"}) {
    SCOPED_TRACE(name);
    const QJsonObject live = shot(name), bar = live["bar"].toObject();
    EXPECT_FALSE(bar["talk"].toBool());
    EXPECT_FALSE(bar["listen"].toBool());
    EXPECT_FALSE(bar.contains("sound"));
    const QJsonArray icons = live["panes"].toArray()[0].toObject()["icons"].toArray();
    EXPECT_EQ(icons[0].toString().toStdString(), "talk_nor");
    EXPECT_EQ(icons[1].toString().toStdString(), "voiceClose_nor");
  }
  const QJsonArray notices = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/listen.json")))
                                 .object()["notices"]
                                 .toArray();
  EXPECT_TRUE(notices.contains(QString::fromStdString(noMicrophone)));
  EXPECT_TRUE(notices.contains(QString::fromStdString(noOutput)));
  const std::string log = slurp(home + "/rig/" + uid + ".log");
  EXPECT_EQ(countOf(log, "cmd 0x1011 "), 0u);
  EXPECT_EQ(countOf(log, "cmd 0x3103 "), 0u);
}

}  // namespace

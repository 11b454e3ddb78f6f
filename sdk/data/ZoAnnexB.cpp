/*
 * Finds NAL units by their start codes and cuts H.264 or H.265 streams into access units. Unit
 * splitting and the key-picture check scan a complete buffer and keep no state, while the splitter
 * holds an FFmpeg parser that carries unfinished units from one feed to the next. Reading a file
 * feeds it in chunks, then flushes it.
 */
#include "sdk/data/ZoAnnexB.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

// The bytes 00 00 00 01 67 42 00 00 01 68 yield start 4, size 2, prefix 4, then start 9, size 1,
// prefix 3.
std::vector<ZoNalUnit> ZoSplitNalUnits(const uint8_t* data, size_t length) {
  std::vector<ZoNalUnit> units;
  if (!data || length < 3) return units;
  size_t i = 0;
  bool open = false;
  ZoNalUnit cur;
  while (i + 3 <= length) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      size_t prefix = 3;
      size_t codeStart = i;
      if (i > 0 && data[i - 1] == 0) {
        prefix = 4;
        codeStart = i - 1;
      }
      if (open) {
        size_t end = codeStart;
        while (end > cur.start && data[end - 1] == 0) --end;  // trailing_zero_8bits
        cur.size = end - cur.start;
        units.push_back(cur);
      }
      cur = ZoNalUnit{i + 3, 0, prefix};
      open = true;
      i += 3;
    } else {
      ++i;
    }
  }
  if (open) {
    cur.size = length - cur.start;
    units.push_back(cur);
  }
  return units;
}

int ZoNalType(const uint8_t* nal, size_t size, int codec) {
  if (!nal || size < 1) return -1;
  // Header 0x26 gives H.265 type 19; on the H.264 path below, 0x65 gives type 5.
  if (codec == 5) return (nal[0] >> 1) & 0x3F;
  return nal[0] & 0x1F;
}

bool ZoIsKeyAccessUnit(const uint8_t* data, size_t length, int codec) {
  for (const ZoNalUnit& u : ZoSplitNalUnits(data, length)) {
    int t = ZoNalType(data + u.start, u.size, codec);
    // An empty unit has type -1, which matches no key type.
    if (ZoIsKeyNalType(t, codec)) return true;
  }
  return false;
}

struct ZoAccessUnitSplitter::Impl {
  AVCodecParserContext* parser = nullptr;
  // The bytes being parsed, followed by the zeroed padding the parser may read past them.
  std::vector<uint8_t> padded;
  AVCodecContext* ctx = nullptr;
};

ZoAccessUnitSplitter::ZoAccessUnitSplitter(int codec) : impl_(std::make_unique<Impl>()) {
  AVCodecID id = codec == 5 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
  impl_->parser = av_parser_init(id);
  // A failed allocation here or above shows up later, as false from feed.
  impl_->ctx = avcodec_alloc_context3(nullptr);
}

ZoAccessUnitSplitter::~ZoAccessUnitSplitter() {
  if (impl_->parser) av_parser_close(impl_->parser);
  avcodec_free_context(&impl_->ctx);
}

bool ZoAccessUnitSplitter::feed(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>* out) {
  if (!impl_->parser || !impl_->ctx || !out) return false;
  const bool flush = length == 0;
  if (!flush) {
    impl_->padded.assign(data, data + length);
    impl_->padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    data = impl_->padded.data();
  }
  do {
    uint8_t* au = nullptr;
    int auSize = 0;
    int used = av_parser_parse2(impl_->parser, impl_->ctx, &au, &auSize, flush ? nullptr : data,
                                static_cast<int>(length), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) return false;
    // The parser may return a pointer into its own buffer or into the padded input, both reused
    // later, so the bytes are copied at once.
    if (auSize > 0) out->emplace_back(au, au + auSize);
    if (flush) {
      // A flush repeats until the parser hands back nothing.
      if (auSize == 0) break;
      continue;
    }
    data += used;
    length -= static_cast<size_t>(used);
  } while (length > 0 || flush);
  return true;
}

bool ZoReadAccessUnits(const char* path, int codec, std::vector<std::vector<uint8_t>>* out) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f || !out) {
    if (f) std::fclose(f);
    return false;
  }
  ZoAccessUnitSplitter splitter(codec);
  std::vector<uint8_t> buf(1 << 16);
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f);
    if (n == 0) break;
    if (!splitter.feed(buf.data(), n, out)) {
      ok = false;
      break;
    }
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  // Without this flush the last access unit would stay in the parser, which ends a unit when it
  // sees the next one begin.
  if (ok) ok = splitter.feed(nullptr, 0, out);
  return ok;
}

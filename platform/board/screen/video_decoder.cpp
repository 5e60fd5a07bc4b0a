// The pictures of the video plane, decoded when the screen is looked at:
// the context's stored group of pictures (picture_store.h) goes through
// libavcodec's MPEG-2 decoder and the last picture out is the one shown.
// A process keeps the last picture it decoded of each context, so looking
// again before anything new was stored costs nothing.
#include <algorithm>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "screen/picture_store.h"
#include "screen/video_frames.h"

namespace halyard::board::screen {
namespace {

struct Decoded {
  StoredPictures stored;
  std::shared_ptr<const VideoFrame> frame;
};

std::mutex cacheLock;
std::map<std::uint32_t, Decoded> cache;  // by context

bool Keep(const AVFrame* f, VideoFrame* out) {
  int xs = 0, ys = 0;
  if (f->width <= 0 || f->height <= 0 ||
      av_pix_fmt_get_chroma_sub_sample(static_cast<AVPixelFormat>(f->format), &xs, &ys) != 0 ||
      f->data[0] == nullptr || f->data[1] == nullptr || f->data[2] == nullptr)
    return false;
  out->width = f->width;
  out->height = f->height;
  out->xShift = xs;
  out->yShift = ys;
  const int cw = (f->width + (1 << xs) - 1) >> xs, ch = (f->height + (1 << ys) - 1) >> ys;
  out->lumaStride = f->width;
  out->chromaStride = cw;
  out->y.resize(std::size_t(f->width) * f->height);
  out->cb.resize(std::size_t(cw) * ch);
  out->cr.resize(std::size_t(cw) * ch);
  for (int r = 0; r < f->height; ++r) std::copy_n(f->data[0] + std::ptrdiff_t(r) * f->linesize[0], f->width, &out->y[std::size_t(r) * f->width]);
  for (int r = 0; r < ch; ++r) {
    std::copy_n(f->data[1] + std::ptrdiff_t(r) * f->linesize[1], cw, &out->cb[std::size_t(r) * cw]);
    std::copy_n(f->data[2] + std::ptrdiff_t(r) * f->linesize[2], cw, &out->cr[std::size_t(r) * cw]);
  }
  const AVRational sar = f->sample_aspect_ratio;
  out->aspect = sar.num > 0 && sar.den > 0 ? double(f->width) * sar.num / sar.den / f->height
                                           : double(f->width) / f->height;
  return true;
}

// The last picture of an elementary stream that starts at a sequence header.
bool Decode(const std::vector<std::uint8_t>& es, VideoFrame* out) {
  // What the decoder says about a damaged stream is no part of the
  // output of whoever looks at the screen.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
  if (codec == nullptr) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool got = false;
  if (ctx != nullptr && parser != nullptr && packet != nullptr && frame != nullptr) {
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
      auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
          got = Keep(frame, out) || got;
          av_frame_unref(frame);
        }
      };
      // The padding the parser and decoder may read past the end.
      std::vector<std::uint8_t> data(es.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
      std::copy(es.begin(), es.end(), data.begin());
      const std::uint8_t* p = data.data();
      int left = static_cast<int>(es.size());
      while (left > 0) {
        std::uint8_t* piece = nullptr;
        int pieceSize = 0;
        const int used = av_parser_parse2(parser, ctx, &piece, &pieceSize, p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) break;
        p += used;
        left -= used;
        if (pieceSize > 0) {
          packet->data = piece;
          packet->size = pieceSize;
          if (avcodec_send_packet(ctx, packet) == 0) drain();
        }
      }
      // The parser holds the last picture until it is told the stream ended.
      std::uint8_t* piece = nullptr;
      int pieceSize = 0;
      av_parser_parse2(parser, ctx, &piece, &pieceSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (pieceSize > 0) {
        packet->data = piece;
        packet->size = pieceSize;
        if (avcodec_send_packet(ctx, packet) == 0) drain();
      }
      avcodec_send_packet(ctx, nullptr);
      drain();
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  av_parser_close(parser);
  avcodec_free_context(&ctx);
  return got;
}

}  // namespace

std::shared_ptr<const VideoFrame> CurrentFrame(std::uint32_t handle) {
  std::lock_guard<std::mutex> guard(cacheLock);
  Decoded& d = cache[handle];
  const std::uint64_t before = d.stored.serial;
  if (!ReadPictures(handle, &d.stored)) {
    cache.erase(handle);
    return nullptr;
  }
  if (d.stored.serial != before || d.frame == nullptr) {
    auto frame = std::make_shared<VideoFrame>();
    d.frame = Decode(d.stored.bytes, frame.get()) ? std::move(frame) : nullptr;
  }
  return d.frame;
}

}  // namespace halyard::board::screen

// The Windows builds of FFmpeg, SDL and libusb, as kxmirror links them: each decoder and
// container it names, fed real data; SDL with its dummy drivers; libusb's Windows backend.
#include <gtest/gtest.h>

#include "platform/windows/win32.h"
#include "tests/platform_windows/child.h"

// The test program has its own main(); SDL must not rename it.
#define SDL_MAIN_HANDLED
#include <SDL2/SDL.h>
#include <libusb.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct InputFree {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFree {
  void operator()(AVFormatContext* c) const {
    avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Input = std::unique_ptr<AVFormatContext, InputFree>;
using Output = std::unique_ptr<AVFormatContext, OutputFree>;

std::string av_error(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

void set_stereo_48k(AVCodecContext* c) {
  c->sample_rate = 48000;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
}

TEST(WindowsMediaLibs, FindsAndOpensEveryDecoderTheClientNames) {
  struct Case {
    AVCodecID id;
    std::string_view name;  // the decoder the Linux build's FFmpeg picks as well
    bool audio;
  };
  const Case cases[] = {
      {AV_CODEC_ID_H264, "h264", false}, {AV_CODEC_ID_HEVC, "hevc", false}, {AV_CODEC_ID_AV1, "libdav1d", false},
      {AV_CODEC_ID_OPUS, "opus", true},  {AV_CODEC_ID_AAC, "aac", true},
      {AV_CODEC_ID_FLAC, "flac", true},  {AV_CODEC_ID_PCM_S16LE, "pcm_s16le", true},
      {AV_CODEC_ID_PNG, "png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const AVCodec* codec = avcodec_find_decoder(c.id);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->name, c.name);
    CodecContext ctx(avcodec_alloc_context3(codec));
    ASSERT_TRUE(ctx);
    if (c.audio) {
      set_stereo_48k(ctx.get());
    }
    const int ret = avcodec_open2(ctx.get(), codec, nullptr);
    EXPECT_EQ(ret, 0) << av_error(ret);
  }
}

// A frame as the device sends it (H.264 in Annex B, AV1 as a temporal unit of OBUs), decoded
// to the 64x48 test pattern it was encoded from; a fault fails the case, not the whole test.
void expect_decodes_one_frame(AVCodecID id, const std::string& file) {
  const std::vector<std::uint8_t> stream = read_file(file);
  ASSERT_FALSE(stream.empty()) << "fixture " << file << " missing from the working folder";
  const AVCodec* codec = avcodec_find_decoder(id);
  ASSERT_NE(codec, nullptr);
  CodecContext ctx(avcodec_alloc_context3(codec));
  ASSERT_TRUE(ctx);
  ASSERT_EQ(avcodec_open2(ctx.get(), codec, nullptr), 0);

  Packet packet(av_packet_alloc());
  ASSERT_TRUE(packet);
  ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(stream.size())), 0);
  std::copy(stream.begin(), stream.end(), packet->data);
  int ret = avcodec_send_packet(ctx.get(), packet.get());
  ASSERT_EQ(ret, 0) << av_error(ret);
  ASSERT_EQ(avcodec_send_packet(ctx.get(), nullptr), 0);  // end of stream: the frame comes out now

  Frame frame(av_frame_alloc());
  ASSERT_TRUE(frame);
  ret = avcodec_receive_frame(ctx.get(), frame.get());
  ASSERT_EQ(ret, 0) << av_error(ret);
  EXPECT_EQ(frame->width, 64);
  EXPECT_EQ(frame->height, 48);
  EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
  // The source is a test pattern, not a flat picture: the luma row varies.
  bool varied = false;
  for (int x = 1; x < frame->width && !varied; ++x) {
    varied = frame->data[0][x] != frame->data[0][0];
  }
  EXPECT_TRUE(varied);
}

TEST(WindowsMediaLibs, DecodesOneFrameOfEachVideoCodec) {
  const std::pair<AVCodecID, const char*> cases[] = {{AV_CODEC_ID_H264, "frame_64x48.h264"},
                                                     {AV_CODEC_ID_AV1, "frame_64x48.obu"}};
  for (const auto& [id, file] : cases) {
    SCOPED_TRACE(file);
    expect_decodes_one_frame(id, file);
  }
}

// The window icon is read the way the client reads it: opened as a file, probed, decoded.
TEST(WindowsMediaLibs, LoadsTheWindowIconFromItsFile) {
  const std::vector<std::uint8_t> png = read_file("kxmirror.png");
  ASSERT_GE(png.size(), 24u) << "fixture kxmirror.png missing from the working folder";
  auto be32 = [&](std::size_t at) {
    return static_cast<int>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
  };
  const int width = be32(16);  // IHDR
  const int height = be32(20);

  AVFormatContext* raw = nullptr;
  int ret = avformat_open_input(&raw, "kxmirror.png", nullptr, nullptr);
  ASSERT_EQ(ret, 0) << av_error(ret);
  Input input(raw);
  ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  ASSERT_GE(stream, 0);
  ASSERT_NE(codec, nullptr);
  CodecContext ctx(avcodec_alloc_context3(codec));
  ASSERT_TRUE(ctx);
  ASSERT_GE(avcodec_parameters_to_context(ctx.get(), input->streams[stream]->codecpar), 0);
  ASSERT_EQ(avcodec_open2(ctx.get(), codec, nullptr), 0);
  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  ASSERT_TRUE(packet && frame);
  ASSERT_EQ(av_read_frame(input.get(), packet.get()), 0);
  ASSERT_EQ(avcodec_send_packet(ctx.get(), packet.get()), 0);
  ret = avcodec_receive_frame(ctx.get(), frame.get());
  ASSERT_EQ(ret, 0) << av_error(ret);
  EXPECT_EQ(frame->width, width);
  EXPECT_EQ(frame->height, height);
}

// FLAC's STREAMINFO block: 4096-sample blocks, 48 kHz, stereo, 16 bits.
std::vector<std::uint8_t> flac_stream_info() {
  return {0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0b, 0xb8, 0x02, 0xf0, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

struct StreamSpec {
  AVCodecID codec;
  std::vector<std::uint8_t> extradata;
  std::vector<std::uint8_t> packet;  // one key packet: a muxer leaves a track without samples out
};

// The H.264 fixture split as the device sends it: the configuration (SPS and PPS, Annex B)
// ahead of the picture.
struct H264Parts {
  std::vector<std::uint8_t> config;
  std::vector<std::uint8_t> picture;
};
H264Parts split_h264(const std::vector<std::uint8_t>& stream) {
  for (std::size_t i = 0; i + 4 < stream.size(); ++i) {
    const bool start = stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1;
    if (start && (stream[i + 3] & 0x1f) == 5) {  // the first slice of the IDR picture
      const std::size_t at = i > 0 && stream[i - 1] == 0 ? i - 1 : i;
      return {{stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at)},
              {stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end()}};
    }
  }
  return {};
}

// Writes a file with one stream through the named muxer, as the recorder does (the file
// protocol, header, packets, trailer); returns the first FFmpeg error, 0 when all went well.
int write_recording(const char* muxer_name, const std::string& path, const StreamSpec& spec, int compliance) {
  const AVOutputFormat* muxer = av_guess_format(muxer_name, nullptr, nullptr);
  if (!muxer) {
    return AVERROR_MUXER_NOT_FOUND;
  }
  Output out(avformat_alloc_context());
  if (!out) {
    return AVERROR(ENOMEM);
  }
  out->oformat = muxer;
  out->strict_std_compliance = compliance;
  AVStream* stream = avformat_new_stream(out.get(), nullptr);
  if (!stream) {
    return AVERROR(ENOMEM);
  }
  AVCodecParameters* par = stream->codecpar;
  par->codec_id = spec.codec;
  if (spec.codec == AV_CODEC_ID_H264) {
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->width = 64;
    par->height = 48;
  } else {
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->sample_rate = 48000;
    par->frame_size = spec.codec == AV_CODEC_ID_AAC ? 1024 : spec.codec == AV_CODEC_ID_FLAC ? 4096 : 960;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&par->ch_layout, &stereo);
    if (spec.codec == AV_CODEC_ID_PCM_S16LE) {
      par->bits_per_coded_sample = 16;
      par->block_align = 4;
    }
  }
  stream->time_base = AVRational{1, 1000000};
  if (!spec.extradata.empty()) {
    par->extradata = static_cast<std::uint8_t*>(av_mallocz(spec.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) {
      return AVERROR(ENOMEM);
    }
    std::copy(spec.extradata.begin(), spec.extradata.end(), par->extradata);
    par->extradata_size = static_cast<int>(spec.extradata.size());
  }
  if (int ret = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE); ret < 0) {
    return ret;
  }
  if (int ret = avformat_write_header(out.get(), nullptr); ret < 0) {
    return ret;
  }
  if (!spec.packet.empty()) {
    Packet packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(spec.packet.size())) < 0) {
      return AVERROR(ENOMEM);
    }
    std::copy(spec.packet.begin(), spec.packet.end(), packet->data);
    packet->pts = packet->dts = 0;
    packet->duration = 16666;
    packet->flags |= AV_PKT_FLAG_KEY;
    if (int ret = av_interleaved_write_frame(out.get(), packet.get()); ret < 0) {
      return ret;
    }
  }
  return av_write_trailer(out.get());
}

TEST(WindowsMediaLibs, WritesEveryRecordingContainer) {
  const H264Parts h264 = split_h264(read_file("frame_64x48.h264"));
  ASSERT_FALSE(h264.config.empty() || h264.picture.empty()) << "fixture frame_64x48.h264 missing or not one IDR frame";
  const std::vector<std::uint8_t> audio_packet = {0x21, 0x10, 0x04, 0x60, 0x8c, 0x1c};
  const std::vector<std::uint8_t> opus_head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1,    2,
                                               0x38, 0x01, 0x80, 0xbb, 0x00, 0x00, 0x00, 0x00, 0};
  const std::vector<std::uint8_t> aac_lc_48k_stereo = {0x11, 0x90};
  struct Case {
    const char* muxer;
    const char* file;
    StreamSpec stream;
    std::size_t magic_at;
    std::string_view magic;
    std::string_view holds;  // the stream's entry in the container
  };
  const std::string_view ebml = "\x1a\x45\xdf\xa3";
  const Case cases[] = {
      {"mp4", "video.mp4", {AV_CODEC_ID_H264, h264.config, h264.picture}, 4, "ftyp", "avcC"},
      {"mp4", "audio.m4a", {AV_CODEC_ID_AAC, aac_lc_48k_stereo, audio_packet}, 4, "ftyp", "mp4a"},
      {"matroska", "video.mkv", {AV_CODEC_ID_H264, h264.config, h264.picture}, 0, ebml, "V_MPEG4/ISO/AVC"},
      {"matroska", "audio.mka", {AV_CODEC_ID_FLAC, flac_stream_info(), audio_packet}, 0, ebml, "A_FLAC"},
      {"opus", "audio.opus", {AV_CODEC_ID_OPUS, opus_head, audio_packet}, 0, "OggS", "OpusHead"},
      {"flac", "audio.flac", {AV_CODEC_ID_FLAC, flac_stream_info(), audio_packet}, 0, "fLaC", "fLaC"},
      {"wav", "audio.wav", {AV_CODEC_ID_PCM_S16LE, {}, {0, 0, 0, 0}}, 0, "RIFF", "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::remove(c.file);
    const int ret = write_recording(c.muxer, c.file, c.stream, FF_COMPLIANCE_NORMAL);
    ASSERT_EQ(ret, 0) << av_error(ret);
    const std::vector<std::uint8_t> written = read_file(c.file);
    ASSERT_GE(written.size(), c.magic_at + c.magic.size());
    const std::string_view text(reinterpret_cast<const char*>(written.data()), written.size());
    EXPECT_EQ(text.substr(c.magic_at, c.magic.size()), c.magic);
    EXPECT_NE(text.find(c.holds), std::string_view::npos) << c.holds;
  }
}

// The MP4 muxer of this FFmpeg takes FLAC only at the experimental compliance level.
TEST(WindowsMediaLibs, FlacInMp4NeedsTheExperimentalLevel) {
  const StreamSpec flac{AV_CODEC_ID_FLAC, flac_stream_info(), {0xff, 0xf8, 0x69, 0x08}};
  EXPECT_LT(write_recording("mp4", "flac_normal.mp4", flac, FF_COMPLIANCE_NORMAL), 0);
  const int ret = write_recording("mp4", "flac_experimental.mp4", flac, FF_COMPLIANCE_EXPERIMENTAL);
  EXPECT_EQ(ret, 0) << av_error(ret);
  const std::vector<std::uint8_t> written = read_file("flac_experimental.mp4");
  const std::string_view text(reinterpret_cast<const char*>(written.data()), written.size());
  EXPECT_NE(text.find("dfLa"), std::string_view::npos);  // the FLAC sample entry's configuration
}

TEST(WindowsMediaLibs, ResamplesS16ToFloat) {
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* swr = nullptr;
  ASSERT_EQ(swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 48000, &stereo, AV_SAMPLE_FMT_S16, 48000, 0,
                                nullptr),
            0);
  std::unique_ptr<SwrContext, void (*)(SwrContext*)> owner(swr, [](SwrContext* s) { swr_free(&s); });
  ASSERT_EQ(swr_init(swr), 0);
  std::vector<std::int16_t> in(480 * 2, 16384);
  std::vector<float> out(480 * 2 + 64);
  const std::uint8_t* in_planes[] = {reinterpret_cast<const std::uint8_t*>(in.data())};
  std::uint8_t* out_planes[] = {reinterpret_cast<std::uint8_t*>(out.data())};
  const int samples = swr_convert(swr, out_planes, 480 + 32, in_planes, 480);
  ASSERT_EQ(samples, 480);
  for (int i = 0; i < samples * 2; ++i) {
    ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(i)], 0.5f) << "sample " << i;
  }
}

// SDL as the client starts it headless: dummy video and audio, events, and a game controller
// (SDL's virtual joystick stands in for a pad, which wine has none of).
TEST(WindowsMediaLibs, SdlRunsWithItsDummyDrivers) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SDL_SetMainReady();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  struct Quit {
    ~Quit() { SDL_Quit(); }
  } quit;
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

  SDL_Window* window = SDL_CreateWindow("kxmirror", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);

  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32;
  want.channels = 2;
  want.samples = 480;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  ASSERT_GT(audio, 0u) << SDL_GetError();
  SDL_CloseAudioDevice(audio);

  const Uint32 type = SDL_RegisterEvents(1);
  ASSERT_NE(type, static_cast<Uint32>(-1));
  SDL_Event sent{};
  sent.type = type;
  sent.user.code = 42;
  ASSERT_EQ(SDL_PushEvent(&sent), 1) << SDL_GetError();
  SDL_Event got{};
  bool seen = false;
  while (!seen && SDL_PollEvent(&got) == 1) {
    seen = got.type == type && got.user.code == 42;
  }
  EXPECT_TRUE(seen);

  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(index));
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(pad), SDL_CONTROLLER_BUTTON_A, 1), 0);
  SDL_GameControllerUpdate();
  EXPECT_EQ(SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A), 1);
  SDL_GameControllerClose(pad);
  SDL_JoystickDetachVirtual(index);
}

// The DLLs this program imports, from its own image's import directory, in lower case.
std::vector<std::string> imported_dlls() {
  const auto* base = reinterpret_cast<const std::uint8_t*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> names;
  for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0;
       ++d) {
    std::string name(reinterpret_cast<const char*>(base + d->Name));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.push_back(name);
  }
  return names;
}

// The libraries are linked in whole: the program needs Windows' own DLLs alone. (Wine brings
// a zlib1.dll of its own, so a program importing zlib's DLL would run here and not on Windows.)
TEST(WindowsMediaLibs, ImportsOnlyWindowsOwnDlls) {
  const std::set<std::string> windows_own = {
      "advapi32.dll", "bcrypt.dll", "cfgmgr32.dll", "dinput8.dll",  "gdi32.dll",    "hid.dll",     "imm32.dll",
      "kernel32.dll", "msvcrt.dll", "ole32.dll",    "oleaut32.dll", "setupapi.dll", "shell32.dll", "user32.dll",
      "version.dll",  "winmm.dll",  "ws2_32.dll"};
  const std::vector<std::string> dlls = imported_dlls();
  ASSERT_FALSE(dlls.empty());
  for (const std::string& dll : dlls) {
    EXPECT_TRUE(windows_own.contains(dll)) << dll << " is not one of Windows' own DLLs";
  }
}

// SDL2main's entry gives main() the command line as UTF-8, quoting undone as Windows' own
// parser does.
TEST(WindowsMediaLibs, SdlMainHandsMainTheArgumentsAsUtf8) {
  const auto result = mykestrix::test::run_child(L"mk_sdl_main_probe.exe \"gr\u00fc\u00dfe \u65e5\u672c\" plain \"\"");
  EXPECT_EQ(result.exit_code, 3u) << result.output;
  EXPECT_EQ(result.output, "[gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac][plain][]");
}

// libusb's Windows backend starts without a device (wine has none to list) and reports the
// version the Linux build uses.
TEST(WindowsMediaLibs, LibusbStartsAndListsNoDevices) {
  const libusb_version* version = libusb_get_version();
  EXPECT_EQ(version->major, 1);
  EXPECT_EQ(version->minor, 0);
  EXPECT_EQ(version->micro, 26);

  libusb_context* ctx = nullptr;
  const int ret = libusb_init(&ctx);
  ASSERT_EQ(ret, LIBUSB_SUCCESS) << libusb_strerror(ret);
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(ctx, &list);
  EXPECT_GE(count, 0) << libusb_strerror(static_cast<int>(count));
  if (count >= 0) {
    libusb_free_device_list(list, 1);
  }
  libusb_exit(ctx);
}

}  // namespace

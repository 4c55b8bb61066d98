/*
 * Encodes pictures with their sound into an MP4 file on a worker thread while the caller submits
 * frames and polls a status. Beginning a video resets the shared state and starts the worker,
 * which opens the encoders and then announces that it is ready. Each accepted frame is copied into
 * a bounded queue, and the phase tells the caller when the queue is full. Finishing lets the
 * worker empty the queue, complete a temporary file and give it a free final name; cancelling or
 * an error removes that file. One mutex guards the phase, queue and flags, and is released during
 * the slow encoding and file work.
 */
#include "infrastructure/media/video_encoder_ffmpeg.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include "domain/support/json.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zorvik {

namespace {

// The first three are returned directly by beginVideo. The others are stored as the error that
// videoStatus reports, since they arise after the video has begun or when one is opened.
constexpr const char* MESSAGE_BUSY = "Кодировщик уже создаёт видео.";
constexpr const char* MESSAGE_SIZE = "Неверный размер видео.";
constexpr const char* MESSAGE_FOLDER = "Не удалось создать папку для видео.";
constexpr const char* MESSAGE_PREPARE = "Не удалось подготовить кодировщик видео.";
constexpr const char* MESSAGE_ENCODE = "Не удалось закодировать видео.";
constexpr const char* MESSAGE_WRITE = "Не удалось записать файл видео.";
constexpr const char* MESSAGE_SAVE = "Не удалось сохранить видео в папку.";
constexpr const char* MESSAGE_FRAME = "Кадр видео не того размера.";
constexpr const char* MESSAGE_EARLY = "Видео завершено раньше последнего кадра.";
constexpr const char* MESSAGE_OPEN = "Не удалось открыть видео.";
constexpr const char* MESSAGE_SHOW = "Не удалось показать видео в папке.";

constexpr int AUDIO_BIT_RATE = 192000;
// The longest distance between keyframes, in pictures. A player that jumps into the video has to
// decode at most this many to show the wanted one.
constexpr int KEYFRAME_INTERVAL = 60;
constexpr int ENCODER_THREADS = 4;

// Uses localtime_r because this runs on the worker thread and plain localtime shares a static
// buffer. The text is ten characters and a terminator, which fits the array.
std::string local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// In these phases the worker has no more work: a new video may begin and a cancel has no effect.
bool terminal(const std::string& phase) {
    return phase == VideoPhase::DONE || phase == VideoPhase::CANCELLED || phase == VideoPhase::ERROR;
}

// For cleanup paths, where a file that is already gone, or cannot be removed, must not replace the
// result being reported.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

// The FFmpeg side of one video: muxer, both encoders and the colour converter. Used by the worker
// thread only.
class FfmpegVideoEncoder::Session {
  public:
    Session(std::filesystem::path path, int width, int height, const FfmpegVideoEncoderOptions& options)
        : _path(std::move(path)), _width(width), _height(height), _options(options) {}

    ~Session() {
        // Freeing the format context does not close its file, so this comes first. It is skipped
        // when finish has already reached its own close.
        if (_format && _opened && !_closed) avio_closep(&_format->pb);
        avcodec_free_context(&_video);
        avcodec_free_context(&_audio);
        avformat_free_context(_format);
        sws_freeContext(_scale);
        av_frame_free(&_picture);
        av_frame_free(&_sound);
        av_packet_free(&_packet);
    }

    // Sets up everything in memory before it creates the file, so a missing encoder or a refused
    // setting leaves nothing on disk. On failure the destructor frees whatever was made.
    bool open() {
        // "file:" keeps a colon in the folder's name from being read as a protocol.
        const std::string url = "file:" + _path.string();
        if (avformat_alloc_output_context2(&_format, nullptr, "mp4", url.c_str()) < 0) return false;

        const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!h264 || !aac) return false;

        _video = avcodec_alloc_context3(h264);
        if (!_video) return false;
        _video->width = _width;
        _video->height = _height;
        _video->pix_fmt = AV_PIX_FMT_YUV420P;
        // With one tick per picture, a picture's timestamp is simply its index.
        _video->time_base = AVRational{1, FPS};
        _video->framerate = AVRational{FPS, 1};
        _video->gop_size = KEYFRAME_INTERVAL;
        // x264 keeps several full frames per thread: a few threads keep a tall video's encoder in
        // about 300 MiB instead of 700, and are no slower beside the renderer.
        _video->thread_count = ENCODER_THREADS;
        _video->color_range = AVCOL_RANGE_MPEG;
        _video->color_primaries = AVCOL_PRI_BT709;
        _video->color_trc = AVCOL_TRC_BT709;
        _video->colorspace = AVCOL_SPC_BT709;
        // MP4 stores the codec parameters once in its header instead of in the stream. The flag
        // has to be set before the encoder is opened, because that is when the parameters are
        // produced.
        if (_format->oformat->flags & AVFMT_GLOBALHEADER) _video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(_video->priv_data, "preset", _options.preset.c_str(), 0);
        av_opt_set(_video->priv_data, "profile", "high", 0);
        av_opt_set_double(_video->priv_data, "crf", _options.crf, 0);
        if (avcodec_open2(_video, h264, nullptr) < 0) return false;

        _audio = avcodec_alloc_context3(aac);
        if (!_audio) return false;
        // The encoder takes one plane of floats per channel, which is why add splits the
        // interleaved sound into _left and _right.
        _audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        _audio->sample_rate = SAMPLE_RATE;
        _audio->bit_rate = AUDIO_BIT_RATE;
        _audio->time_base = AVRational{1, SAMPLE_RATE};
        av_channel_layout_default(&_audio->ch_layout, 2);
        if (_format->oformat->flags & AVFMT_GLOBALHEADER) _audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(_audio, aac, nullptr) < 0) return false;
        // An encoder that reports no fixed frame size gets blocks of 1024 samples.
        _audio_frame_size = _audio->frame_size > 0 ? _audio->frame_size : 1024;

        _video_stream = avformat_new_stream(_format, nullptr);
        _audio_stream = avformat_new_stream(_format, nullptr);
        if (!_video_stream || !_audio_stream) return false;
        if (avcodec_parameters_from_context(_video_stream->codecpar, _video) < 0) return false;
        if (avcodec_parameters_from_context(_audio_stream->codecpar, _audio) < 0) return false;
        // These time bases are requests; writing the header may replace them with others, so
        // _encode converts each packet's timestamps from the codec's base to the stream's.
        _video_stream->time_base = _video->time_base;
        _video_stream->avg_frame_rate = _video->framerate;
        _audio_stream->time_base = _audio->time_base;

        // Both sizes are equal, so this converts RGBA to YUV without scaling. Pictures submitted
        // as planes do not pass through it.
        _scale = sws_getContext(_width, _height, AV_PIX_FMT_RGBA, _width, _height, AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!_scale) return false;
        // Full-range RGB in, limited-range BT.709 out, as the stream says.
        sws_setColorspaceDetails(_scale, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);

        _picture = av_frame_alloc();
        _sound = av_frame_alloc();
        _packet = av_packet_alloc();
        if (!_picture || !_sound || !_packet) return false;
        _picture->format = AV_PIX_FMT_YUV420P;
        _picture->width = _width;
        _picture->height = _height;
        if (av_frame_get_buffer(_picture, 0) < 0) return false;

        if (avio_open(&_format->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        _opened = true;
        AVDictionary* muxer_options = nullptr;
        // The option makes the trailer step rewrite the file with its index in front, so a player
        // can start before it has the whole file. The cost falls in finish.
        av_dict_set(&muxer_options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(_format, &muxer_options);
        av_dict_free(&muxer_options);
        return header >= 0;
    }

    // Encodes one picture and queues its sound, for frames that arrive in order. Sizes are not
    // checked here: _submit has already matched the buffers to the width and height. The time
    // spent on the picture is added to stages.
    bool add(const std::vector<std::uint8_t>& picture, bool planes, const std::vector<float>& sound,
             FfmpegVideoEncoder::StageSeconds& stages) {
        const auto begin = std::chrono::steady_clock::now();
        // The encoder may still hold a reference to the previous picture. This gives the frame a
        // new buffer in that case, so the copy below does not overwrite a picture that is waiting
        // to be encoded.
        if (av_frame_make_writable(_picture) < 0) return false;
        if (planes) {
            // Luma rows, then chroma rows holding the blue and the red difference side by side.
            const auto w = static_cast<std::size_t>(_width);
            const std::uint8_t* luma = picture.data();
            const std::uint8_t* chroma = luma + w * static_cast<std::size_t>(_height);
            // Rows are copied one by one because the frame's rows may be padded beyond the width,
            // while the source rows are packed tightly.
            for (int y = 0; y < _height; ++y)
                std::memcpy(_picture->data[0] + static_cast<std::ptrdiff_t>(y) * _picture->linesize[0],
                            luma + w * y, w);
            for (int y = 0; y < _height / 2; ++y) {
                const std::uint8_t* row = chroma + w * y;
                std::memcpy(_picture->data[1] + static_cast<std::ptrdiff_t>(y) * _picture->linesize[1], row,
                            w / 2);
                std::memcpy(_picture->data[2] + static_cast<std::ptrdiff_t>(y) * _picture->linesize[2],
                            row + w / 2, w / 2);
            }
        } else {
            const std::uint8_t* source[1] = {picture.data()};
            const int stride[1] = {_width * 4};
            sws_scale(_scale, source, stride, 0, _height, _picture->data, _picture->linesize);
        }
        _picture->pts = _next_picture++;
        const auto converted = std::chrono::steady_clock::now();
        stages.converting += std::chrono::duration<double>(converted - begin).count();
        const bool encoded = _encode(_video, _video_stream, _picture);
        stages.encoding +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - converted).count();
        if (!encoded) return false;

        // Sound is deinterleaved into the planes the AAC encoder takes, and handed over in its frames.
        const std::size_t count = sound.size() / 2;
        for (std::size_t i = 0; i < count; ++i) {
            _left.push_back(sound[2 * i]);
            _right.push_back(sound[2 * i + 1]);
        }
        // What does not fill an encoder frame waits for the next picture. If each picture brought
        // 800 samples and the encoder took 1024, the first call would encode no sound and the
        // second would leave 576.
        while (static_cast<int>(_left.size()) >= _audio_frame_size) {
            if (!_encode_sound(_audio_frame_size)) return false;
        }
        return true;
    }

    // Drains both encoders and writes the index (moved to the front of the file) and closes it.
    bool finish() {
        // The order matters: the remaining sound goes in as a shorter last frame, null frames then
        // drain both encoders, and the trailer comes last because it indexes every packet written
        // before it.
        if (!_left.empty() && !_encode_sound(static_cast<int>(_left.size()))) return false;
        if (!_encode(_video, _video_stream, nullptr)) return false;
        if (!_encode(_audio, _audio_stream, nullptr)) return false;
        if (av_write_trailer(_format) < 0) return false;
        // Set before the close, so the destructor does not try a second one even if this one
        // reports an error.
        _closed = true;
        return avio_closep(&_format->pb) >= 0;
    }

  private:
    // Takes the first samples of _left and _right, which must hold at least that many, and encodes
    // them as one frame.
    bool _encode_sound(int samples) {
        // The encoder may keep the previous buffers, so the old reference is dropped and new ones
        // are allocated for each frame rather than written over.
        av_frame_unref(_sound);
        _sound->format = AV_SAMPLE_FMT_FLTP;
        _sound->sample_rate = SAMPLE_RATE;
        _sound->nb_samples = samples;
        if (av_channel_layout_copy(&_sound->ch_layout, &_audio->ch_layout) < 0) return false;
        if (av_frame_get_buffer(_sound, 0) < 0) return false;
        std::memcpy(_sound->data[0], _left.data(), sizeof(float) * samples);
        std::memcpy(_sound->data[1], _right.data(), sizeof(float) * samples);
        _left.erase(_left.begin(), _left.begin() + samples);
        _right.erase(_right.begin(), _right.begin() + samples);
        // The timestamp counts samples, matching the audio time base, so the sound stays
        // continuous whatever the size of each frame.
        _sound->pts = _next_sample;
        _next_sample += samples;
        return _encode(_audio, _audio_stream, _sound);
    }

    // Sends one frame and writes every packet that is then available. A null frame puts the
    // encoder into draining, and the loop runs until its delayed packets are out.
    bool _encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        while (true) {
            const int received = avcodec_receive_packet(codec, _packet);
            // Needing more input and being fully drained both end the loop normally. One frame may
            // yield no packet at all, as the encoder can look ahead.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return false;
            // For example, picture 30 in a base of 1/30 becomes 15360 in a base of 1/15360.
            // Without this, the video would play at the wrong speed.
            av_packet_rescale_ts(_packet, codec->time_base, stream->time_base);
            _packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // can be used again. It also orders video and sound by time.
            if (av_interleaved_write_frame(_format, _packet) < 0) return false;
        }
    }

    std::filesystem::path _path;
    int _width;
    int _height;
    // A reference into the owning encoder, which must outlive the session; its destructor joins
    // the worker before its members go away.
    const FfmpegVideoEncoderOptions& _options;
    AVFormatContext* _format = nullptr;
    AVCodecContext* _video = nullptr;
    AVCodecContext* _audio = nullptr;
    AVStream* _video_stream = nullptr;
    AVStream* _audio_stream = nullptr;
    SwsContext* _scale = nullptr;
    AVFrame* _picture = nullptr;
    AVFrame* _sound = nullptr;
    AVPacket* _packet = nullptr;
    // Together with _closed this tells the destructor whether the output file is still open.
    bool _opened = false;
    bool _closed = false;
    int _audio_frame_size = 1024;
    std::int64_t _next_picture = 0;
    std::int64_t _next_sample = 0;
    // Sound not yet encoded, one vector per channel. Both grow and shrink together, so checking
    // the length of one is enough.
    std::vector<float> _left;
    std::vector<float> _right;
};

// The log level is shared by the whole process and is only ever made quieter here. The queue limit
// is raised to at least one because _run compares it as an unsigned size, where a negative value
// would become a huge one.
FfmpegVideoEncoder::FfmpegVideoEncoder(FfmpegVideoEncoderOptions options) : _options(std::move(options)) {
    if (!_options.today) _options.today = local_today;
    // Keep the encoders' statistics out of the app's log.
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    _options.queue_frames = std::max(1, _options.queue_frames);
}

// The worker uses this object, so it has to end before any member is destroyed. Cancelling first
// wakes it if it waits for frames, and an unfinished temporary file is removed on its way out.
FfmpegVideoEncoder::~FfmpegVideoEncoder() {
    cancelVideo();
    _join();
}

// Must be called without _mutex held, because the worker needs the mutex to reach its end.
void FfmpegVideoEncoder::_join() {
    if (_worker.joinable()) _worker.join();
}

// Checks the request, prepares the folder and starts the worker. It does not wait for the encoders
// to open: frames are accepted once the status changes to ready, and a failed setup is reported
// there too.
std::string FfmpegVideoEncoder::beginVideo(int width, int height, int frame_count) {
    {
        std::lock_guard lock(_mutex);
        if (!_phase.empty() && !terminal(_phase)) return MESSAGE_BUSY;
    }
    // A finished worker still has to be joined, since assigning a new thread over a joinable one
    // would end the program.
    _join();
    // yuv420p halves both directions, so both sides must be even.
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || frame_count <= 0 || width > 8192 ||
        height > 8192)
        return MESSAGE_SIZE;

    std::error_code failure;
    std::filesystem::create_directories(folder(), failure);
    if (failure || !std::filesystem::is_directory(folder())) return MESSAGE_FOLDER;
    _remove_abandoned();
    static std::atomic<unsigned> counter{0};
    // The process number and the counter keep names apart between running programs and between
    // videos of one program. The file lies in the target folder so that the final step can link
    // it, which works only within one file system.
    const auto temporary =
        folder() / (".zorvik-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".mp4.part");

    {
        // All leftovers of the previous video are cleared before the new worker can see them; an
        // old cancel flag would stop it at once. The title is left alone, so a name given before
        // this call still counts.
        std::lock_guard lock(_mutex);
        _phase = VideoPhase::STARTING;
        _frames = 0;
        _total = frame_count;
        _width = width;
        _height = height;
        _error.clear();
        _uri.clear();
        _temporary = temporary;
        _finish = false;
        _cancel = false;
        _abort_message.clear();
        _queue.clear();
    }
    auto session = std::make_unique<Session>(temporary, width, height, _options);
    _worker = std::thread([this, s = std::move(session)]() mutable { _run(std::move(s)); });
    return "";
}

void FfmpegVideoEncoder::_remove_abandoned() const {
    // A temporary file whose process is gone was left by a crash or a kill; nothing will finish it.
    std::error_code failure;
    // If the folder cannot be listed, the error is swallowed and the loop has nothing to visit, so
    // beginVideo goes on.
    for (const auto& entry : std::filesystem::directory_iterator(folder(), failure)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".zorvik-", 0) != 0 || name.size() < 14 || name.substr(name.size() - 9) != ".mp4.part")
            continue;
        // The number starts after the eight characters of the prefix and ends at the next dash:
        // ".zorvik-4120-3.mp4.part" gives 4120. The length test above keeps the suffix comparison
        // from starting before the name does.
        const long pid = std::strtol(name.c_str() + 8, nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists. Only the answer "no
        // such process" allows removal; a refusal for lack of permission means that it is running
        // under another user.
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            remove_quietly(entry.path());
    }
}

// A snapshot taken under the lock, so the fields agree with each other. The frames number counts
// accepted pictures, some of which may still be waiting in the queue.
std::string FfmpegVideoEncoder::videoStatus() {
    std::lock_guard lock(_mutex);
    Json status = Json::object();
    status["phase"] = _phase.empty() ? std::string(VideoPhase::STARTING) : _phase;
    status["frames"] = _frames;
    status["total"] = _total;
    status["error"] = _error;
    status["uri"] = _uri;
    return status.dump();
}

void FfmpegVideoEncoder::submitFrame(std::span<const std::uint8_t> picture, int index,
                                     std::span<const std::uint8_t> sound) {
    _submit(picture, false, index, sound);
}

void FfmpegVideoEncoder::submitPlanes(std::span<const std::uint8_t> planes, int index,
                                      std::span<const std::uint8_t> sound) {
    _submit(planes, true, index, sound);
}

// Accepts a picture only while the phase is ready and the index is the next one expected. After
// five accepted pictures, a repeated 4 or a premature 6 is ignored without an error, so the caller
// should watch the count in the status and send again.
void FfmpegVideoEncoder::_submit(std::span<const std::uint8_t> picture, bool planes, int index,
                                 std::span<const std::uint8_t> sound) {
    std::lock_guard lock(_mutex);
    if (_phase != VideoPhase::READY || index != _frames || _frames >= _total) return;
    const auto pixels = static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height);
    // A picture with the right index but the wrong size ends the whole video, because no later
    // picture could take its place. Planes need one and a half bytes per pixel, RGBA needs four.
    if (picture.size() != (planes ? pixels + pixels / 2 : pixels * 4) || sound.size() != SOUND_BYTES) {
        _abort_locked(MESSAGE_FRAME);
        return;
    }
    Item item;
    // Buffers that the worker has finished with are used again, which saves allocating a full
    // picture for each frame. Their old contents are overwritten below.
    if (!_spare.empty()) {
        item = std::move(_spare.back());
        _spare.pop_back();
    }
    item.picture.assign(picture.begin(), picture.end());
    item.planes = planes;
    item.sound.resize(SOUND_FRAMES_PER_PICTURE * 2);
    // The bytes are copied instead of being read as floats in place, since the incoming span need
    // not be aligned for floats.
    std::memcpy(item.sound.data(), sound.data(), SOUND_BYTES);
    _queue.push_back(std::move(item));
    ++_frames;
    // This is what holds the caller back. With a limit of 2, the second waiting picture changes
    // the phase, and further ones are ignored until the worker takes one out.
    if (static_cast<int>(_queue.size()) >= _options.queue_frames) _phase = VideoPhase::ENCODING;
    _wake.notify_all();
}

// The worker measures on a copy while it encodes a frame, so these totals advance after each
// completed frame.
FfmpegVideoEncoder::StageSeconds FfmpegVideoEncoder::stage_seconds() const {
    std::lock_guard lock(_mutex);
    return _stages;
}

// Asks the worker to finish once the queue is empty; it does not wait. The new phase also stops
// further frames. Fewer pictures than announced make this an error instead of a shorter video.
void FfmpegVideoEncoder::finishVideo() {
    std::lock_guard lock(_mutex);
    if (_phase != VideoPhase::READY && _phase != VideoPhase::ENCODING) return;
    if (_frames < _total) {
        _abort_locked(MESSAGE_EARLY);
        return;
    }
    _finish = true;
    _phase = VideoPhase::FINALIZING;
    _wake.notify_all();
}

// Only sets the request. The phase changes when the worker notices it, after the encoding step it
// may be in, so the caller has to keep polling until then.
void FfmpegVideoEncoder::cancelVideo() {
    std::lock_guard lock(_mutex);
    if (_phase.empty() || terminal(_phase)) return;
    _cancel = true;
    _wake.notify_all();
}

// The caller must hold _mutex. It stops the worker as a cancel does, but the stored message makes
// the outcome an error.
void FfmpegVideoEncoder::_abort_locked(const std::string& message) {
    _abort_message = message;
    _cancel = true;
    _wake.notify_all();
}

// The title is read when the finished file is about to be saved, so it can be set or changed at
// any time before that.
void FfmpegVideoEncoder::nameVideo(const std::string& title) {
    std::lock_guard lock(_mutex);
    _title = title;
}

// Opens the file or shows it in its folder through the configured callback, which runs without the
// lock. A path that is not an existing regular file, or a missing callback, counts as failure. The
// error is updated but the phase stays as it was.
void FfmpegVideoEncoder::openVideo(const std::string& uri, bool share) {
    const auto path = path_of_uri(uri);
    std::error_code failure;
    bool opened = false;
    if (!path.empty() && std::filesystem::is_regular_file(path, failure) && _options.opener)
        opened = _options.opener(uri, share);
    std::lock_guard lock(_mutex);
    _error = opened ? "" : (share ? MESSAGE_SHOW : MESSAGE_OPEN);
}

// The worker's whole life for one video. The lock is held except around session calls and file
// work, so the other methods stay responsive; after each such gap the cancel flag is looked at
// again.
void FfmpegVideoEncoder::_run(std::unique_ptr<Session> session) {
    std::unique_lock lock(_mutex);
    const auto temporary = _temporary;
    // Needs the lock held. It publishes the final phase and drops pictures that are still queued.
    auto end = [&](const char* phase, const std::string& error) {
        _phase = phase;
        _error = error;
        _queue.clear();
    };
    // Called with the lock held and releases it for the cleanup. The session goes first so that
    // the file is closed before it is removed. An abort message takes precedence over a plain
    // cancel, and over the error passed in.
    auto fail = [&](const std::string& error) {
        lock.unlock();
        session.reset();
        remove_quietly(temporary);
        lock.lock();
        if (!_abort_message.empty())
            end(VideoPhase::ERROR, _abort_message);
        else if (_cancel && error.empty())
            end(VideoPhase::CANCELLED, "");
        else
            end(VideoPhase::ERROR, error.empty() ? MESSAGE_ENCODE : error);
    };

    lock.unlock();
    const bool opened = session->open();
    lock.lock();
    if (!opened) return fail(MESSAGE_PREPARE);
    if (_cancel) return fail("");
    _phase = VideoPhase::READY;

    // Timings start afresh for each video, after the encoders have opened, so the setup is not
    // counted.
    _stages = {};
    while (true) {
        const auto idle = std::chrono::steady_clock::now();
        // Besides a queued picture, a cancel or a finish request must also end the wait, or the
        // worker would sleep through them. The condition is tested before sleeping, so a
        // notification sent earlier is not lost.
        _wake.wait(lock, [&] { return _cancel || !_queue.empty() || _finish; });
        _stages.waiting += std::chrono::duration<double>(std::chrono::steady_clock::now() - idle).count();
        // Checked before the queue, so a cancel does not first encode the pictures that are
        // waiting.
        if (_cancel) return fail("");
        if (!_queue.empty()) {
            Item item = std::move(_queue.front());
            _queue.pop_front();
            // Taking a picture frees a place, so the caller may submit again. The finalizing phase
            // must not be turned back to ready, or more frames could slip in.
            if (_phase == VideoPhase::ENCODING && !_finish) _phase = VideoPhase::READY;
            // The session adds to a local copy because the shared one may be read through
            // stage_seconds while the lock is released.
            StageSeconds stages = _stages;
            lock.unlock();
            const bool added = session->add(item.picture, item.planes, item.sound, stages);
            lock.lock();
            _stages = stages;
            // The pool holds no more buffers than the queue limit, which bounds the memory kept
            // between pictures.
            if (_spare.size() < static_cast<std::size_t>(_options.queue_frames))
                _spare.push_back(std::move(item));
            if (!added) return fail(MESSAGE_ENCODE);
            continue;
        }
        // Finishing, and every frame is in.
        lock.unlock();
        const auto finishing = std::chrono::steady_clock::now();
        // Reached only with an empty queue, since the branch above continues for as long as
        // pictures wait. The session is destroyed before the lock is taken again, because freeing
        // the encoders can take time.
        const bool written = session->finish();
        session.reset();
        lock.lock();
        _stages.finishing +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - finishing).count();
        if (!written) return fail(MESSAGE_WRITE);
        if (_cancel) return fail("");
        _phase = VideoPhase::SAVING;
        const std::string stem = safe_file_stem(_title) + " " + _options.today();
        lock.unlock();

        // Never replace an earlier video: link under a free name (fails when the name is taken), then
        // drop the temporary name.
        std::filesystem::path saved;
        // The first try has no number, the next ones end in " (2)", " (3)" and so on up to 999. If
        // all are taken, the saving fails.
        for (int n = 1; n < 1000 && saved.empty(); ++n) {
            const auto candidate =
                folder() / (stem + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".mp4");
            if (::link(temporary.c_str(), candidate.c_str()) == 0) {
                saved = candidate;
            } else if (errno != EEXIST) {
                std::error_code exists_failure;
                // Some file systems have no hard links, and then a rename is used. Since a rename
                // would replace an existing file, the name is first checked to be free; if it is
                // taken, the loop tries the next number.
                if (!std::filesystem::exists(candidate, exists_failure)) {
                    std::error_code rename_failure;
                    std::filesystem::rename(temporary, candidate, rename_failure);
                    if (!rename_failure) saved = candidate;
                    break;
                }
            }
        }
        // After a successful link this removes just the second name of the same file; after a
        // rename there is nothing left to remove. If no name was found, the encoded video is
        // discarded.
        remove_quietly(temporary);
        lock.lock();
        if (saved.empty()) return end(VideoPhase::ERROR, MESSAGE_SAVE);
        if (_cancel) {
            // Cancelled while saving: the video is not kept.
            remove_quietly(saved);
            return end(_abort_message.empty() ? VideoPhase::CANCELLED : VideoPhase::ERROR, _abort_message);
        }
        _uri = file_uri(saved);
        return end(VideoPhase::DONE, "");
    }
}

// Makes a file name from a title in steps: replaces broken or reserved bytes with spaces,
// collapses the spaces, trims the ends and shortens the rest. "a/b: c" becomes "a b c".
std::string FfmpegVideoEncoder::safe_file_stem(const std::string& title) {
    std::string cleaned;
    for (std::size_t i = 0; i < title.size();) {
        const auto byte = static_cast<unsigned char>(title[i]);
        // The first byte of a UTF-8 character tells its length. Zero marks a byte that cannot
        // start one, and a character cut off by the end of the title fails the length test below.
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x6  ? 2
                                   : (byte >> 4) == 0xe  ? 3
                                   : (byte >> 3) == 0x1e ? 4
                                                         : 0;
        bool whole = length > 0 && i + length <= title.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(title[i + k]) & 0xc0) == 0x80;
        if (!whole) {
            // Broken UTF-8 becomes a space rather than a name the file system may refuse.
            cleaned += ' ';
            ++i;
            continue;
        }
        if (length == 1) {
            const bool reserved = byte < 0x20 || byte == 0x7f || std::strchr("/\\:*?\"<>|", byte);
            cleaned += reserved ? ' ' : static_cast<char>(byte);
        } else {
            // Longer characters are copied whole, so letters of any script survive unchanged.
            cleaned.append(title, i, length);
        }
        i += length;
    }
    // One space between words; no dots, dashes or spaces at the edges.
    std::string stem;
    for (char c : cleaned) {
        if (c == ' ' && (stem.empty() || stem.back() == ' ')) continue;
        stem += c;
    }
    const auto first = stem.find_first_not_of(" .-");
    stem = first == std::string::npos ? std::string() : stem.substr(first);
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    // The limit is in bytes, not letters: 80 bytes hold 80 Latin letters but 40 Cyrillic ones. The
    // date, a number and the extension are added later, so the full name is longer than this.
    if (stem.size() > 80) {
        // The cut first moves back to the start of a character, so that no letter is split in the
        // middle.
        std::size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xc0) == 0x80) --cut;
        // Whole words only: back to the last space, unless the first word alone is too long.
        if (stem[cut] != ' ') {
            const auto space = stem.rfind(' ', cut);
            if (space != std::string::npos && space > 0) cut = space;
        }
        // Never inside brackets: a bracket left open drops with what follows it.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < cut; ++i) {
            if (stem[i] == '(' || stem[i] == '[' || stem[i] == '{') open.push_back(i);
            if ((stem[i] == ')' || stem[i] == ']' || stem[i] == '}') && !open.empty()) open.pop_back();
        }
        // Cutting at the outermost open bracket removes the nested ones as well. A bracket at the
        // very start is left in place, because cutting there would leave no name.
        if (!open.empty() && open.front() > 0) cut = open.front();
        stem.resize(cut);
        while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.' || stem.back() == '-' ||
                                 stem.back() == ',' || stem.back() == ';'))
            stem.pop_back();
    }
    // A title with nothing usable in it, such as one made of dots, still needs a name.
    if (stem.empty()) return "Zorvik";
    return stem;
}

// Makes the path absolute and writes each byte outside a small plain set as a percent sign and two
// hex digits: a space becomes %20, and a two-byte letter becomes two such groups.
std::string FfmpegVideoEncoder::file_uri(const std::filesystem::path& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        const bool plain = std::isalnum(c) || std::strchr("/-._~", c);
        // The character test depends on the locale and may accept bytes above the ASCII range, so
        // those are sent to the encoded form explicitly.
        if (plain && c < 0x80) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xf];
        }
    }
    return uri;
}

// Undoes file_uri. An empty path means that the text is not a usable local file address, and
// openVideo treats it as a failure.
std::filesystem::path FfmpegVideoEncoder::path_of_uri(const std::string& uri) {
    const std::string prefix = "file://";
    if (uri.rfind(prefix, 0) != 0) return {};
    std::string path;
    for (std::size_t i = prefix.size(); i < uri.size(); ++i) {
        // A percent sign without two hex digits after it is kept as an ordinary character instead
        // of rejecting the whole address.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
    return path;
}

}  // namespace zorvik

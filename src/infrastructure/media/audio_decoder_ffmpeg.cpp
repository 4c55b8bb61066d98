/*
 * Turns the best audio stream of a sound file into 48 kHz stereo frames on demand, and measures
 * how long a file plays by decoding it. A read empties a queue; when the queue runs dry, packets
 * go from the demuxer through the decoder and the resampler until new frames land in it.
 * Restarting moves that pipeline to another second by seeking or reopening, then discards decoded
 * samples and output frames up to the exact position. Lengths come from a separate decode without
 * a resampler, and the answers are shared between threads through a map guarded by a mutex.
 */
#include "infrastructure/media/audio_decoder_ffmpeg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zorvik {

namespace {

constexpr int OUTPUT_RATE = 48000;

// Owns one chain of demuxer, decoder and resampler. The pointers are null until opened and are
// nulled again by _close, so a half-opened object can be destroyed or reopened. Nothing here
// locks, so one object must not be used by two threads at once.
class FfmpegAudioDecoder final : public AudioDecoder {
  public:
    ~FfmpegAudioDecoder() override { _close(); }

    // The path is kept because restart may close everything and open the same file again.
    bool open(const std::string& path) {
        _path = path;
        return _open();
    }

    bool restart(double seconds) override {
        if (!_format) return false;
        // A freshly opened decoder already stands at the start, so a first restart at zero costs
        // nothing. A read or another restart clears the flag.
        if (_untouched && seconds <= 0.0) return true;
        _untouched = false;
        // Frames queued from the old position must go, and both end flags must be cleared: with
        // _flushed still set, _decode_more would refuse to produce anything after a restart from
        // the end.
        _pending.clear();
        _finished = false;
        _flushed = false;
        seconds = std::max(0.0, seconds);
        // Seek a little before the wanted second (compressed frames lean on earlier ones), then drop
        // decoded samples up to it.
        const double before = std::max(0.0, seconds - 0.5);
        const AVStream* stream = _format->streams[_stream];
        // Seek targets count in the stream's own time base and include its start offset. For
        // second 10 with a time base of 1/1000, the target is 9.5 s, or 9500 units, plus
        // _start_pts.
        const auto target =
            static_cast<std::int64_t>(std::floor(before / av_q2d(stream->time_base))) + _start_pts;
        // A failed seek takes the reopening path too. Decoding then begins at the start of the
        // file and the skipping set up below walks forward to the wanted second: slower, but it
        // ends at the same place.
        if (seconds <= 0.0 || av_seek_frame(_format, _stream, target, AVSEEK_FLAG_BACKWARD) < 0) {
            // Rewinding by reopening is always exact.
            _close();
            if (!_open()) return false;
        } else {
            // After a jump the decoder still holds frames of the old position, or is in its
            // drained state after the end of the file; flushing clears both. The resampler is
            // rebuilt for the same reason, as it buffers past input.
            avcodec_flush_buffers(_codec);
            _reset_resampler();
        }
        // Start the resampler on a moment where the input and output sample grids meet, so its
        // frames fall where sequential decoding puts them; drop the output frames up to `seconds`.
        const std::int64_t grid = std::gcd<std::int64_t>(_codec->sample_rate, OUTPUT_RATE);
        // The tiny addition keeps a second that lies on the grid from being floored to the
        // previous grid point by floating-point rounding.
        const double base =
            std::floor(seconds * static_cast<double>(grid) + 1e-9) / static_cast<double>(grid);
        // Both values are set last because _open resets them to zero on the reopening path.
        _drop_frames = std::max<std::int64_t>(0, std::llround((seconds - base) * OUTPUT_RATE));
        _skip_until = base;
        return true;
    }

    // Fills out with up to count frames and returns how many were written. A smaller number means
    // that decoding has ended or failed; the frames before that point are still delivered.
    std::size_t read(AudioFrame* out, std::size_t count) override {
        _untouched = false;
        std::size_t got = 0;
        while (got < count) {
            // Leftover frames from a restart go before any are handed out. With 48 to drop and 20
            // queued, this pass removes 20, leaves 28 to drop, and the loop decodes more before it
            // continues.
            if (_drop_frames > 0 && !_pending.empty()) {
                const auto drop =
                    std::min<std::size_t>(static_cast<std::size_t>(_drop_frames), _pending.size() / 2);
                _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(2 * drop));
                _drop_frames -= static_cast<std::int64_t>(drop);
                continue;
            }
            if (!_pending.empty()) {
                // The queue stores left and right values in turn, so its size is halved to get
                // frames and each erase removes two values per frame.
                const std::size_t take = std::min(count - got, _pending.size() / 2);
                for (std::size_t i = 0; i < take; ++i) {
                    out[got + i] = AudioFrame{_pending[2 * i], _pending[2 * i + 1]};
                }
                _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(2 * take));
                got += take;
                continue;
            }
            if (!_decode_more()) break;
        }
        return got;
    }

  private:
    // Opens the stages in the order they depend on each other. On failure it returns at once and
    // leaves what was already allocated to _close, which the destructor calls.
    bool _open() {
        if (avformat_open_input(&_format, _path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(_format, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        _stream = av_find_best_stream(_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (_stream < 0 || !decoder) return false;
        const AVStream* stream = _format->streams[_stream];
        _codec = avcodec_alloc_context3(decoder);
        if (!_codec || avcodec_parameters_to_context(_codec, stream->codecpar) < 0) return false;
        if (avcodec_open2(_codec, decoder, nullptr) < 0) return false;
        // Some streams do not start at timestamp zero. The offset is subtracted when frames are
        // placed in time and added when seeking; the marker for an unknown start counts as zero.
        _start_pts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        _packet = av_packet_alloc();
        _frame = av_frame_alloc();
        if (!_packet || !_frame) return false;
        _skip_until = 0.0;
        _drop_frames = 0;
        return _reset_resampler();
    }

    // Builds a resampler with no buffered input for the opened codec, so _codec must be ready. It
    // also sets the channel counts that _convert and _take_frame use for their pointer and index
    // arithmetic.
    bool _reset_resampler() {
        swr_free(&_resampler);
        _channels = _codec->ch_layout.nb_channels;
        if (_channels <= 0 || _codec->sample_rate <= 0) return false;
        // A mono sound is resampled as mono and copied to both sides at full level.
        AVChannelLayout out_layout;
        av_channel_layout_default(&out_layout, _channels == 1 ? 1 : 2);
        AVChannelLayout in_layout;
        // An unspecified order carries a channel count without speaker positions, so the default
        // layout for that count stands in for it.
        if (_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in_layout, _channels);
        } else {
            av_channel_layout_copy(&in_layout, &_codec->ch_layout);
        }
        // The output format is packed doubles, which is why _convert needs a single output plane
        // and reads the channels side by side.
        const int made = swr_alloc_set_opts2(&_resampler, &out_layout, AV_SAMPLE_FMT_DBL, OUTPUT_RATE,
                                             &in_layout, _codec->sample_fmt, _codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in_layout);
        av_channel_layout_uninit(&out_layout);
        if (made < 0 || swr_init(_resampler) < 0) return false;
        _out_channels = _channels == 1 ? 1 : 2;
        return true;
    }

    // Each of these functions accepts a null pointer and sets the pointer to null afterwards, so
    // this works after a partial open and when called twice.
    void _close() {
        swr_free(&_resampler);
        av_frame_free(&_frame);
        av_packet_free(&_packet);
        avcodec_free_context(&_codec);
        avformat_close_input(&_format);
    }

    // Appends converted frames to the queue.
    void _convert(const std::uint8_t** input, int samples) {
        // This is an upper bound that includes samples buffered inside the resampler. A null input
        // with zero samples therefore still gets room for the tail that is drained at the end.
        const int room = swr_get_out_samples(_resampler, samples);
        if (room <= 0) return;
        std::vector<double> converted(static_cast<std::size_t>(room) *
                                      static_cast<std::size_t>(_out_channels));
        std::uint8_t* output[1] = {reinterpret_cast<std::uint8_t*>(converted.data())};
        const int made = swr_convert(_resampler, output, room, input, samples);
        // A negative result from a failed conversion runs the loop zero times and queues nothing.
        for (int i = 0; i < made; ++i) {
            const double left = converted[static_cast<std::size_t>(i * _out_channels)];
            const double right =
                _out_channels == 1 ? left : converted[static_cast<std::size_t>(i * _out_channels + 1)];
            _pending.push_back(left);
            _pending.push_back(right);
        }
    }

    // Decodes the next frame into the queue; false at the end of the sound.
    bool _decode_more() {
        // Feeds packets to the decoder only when it asks for more. The caller loops, because true
        // can also come back with an empty queue: the frame may have been skipped whole, or the
        // resampler may be holding it back.
        if (!_format || !_codec || !_resampler || _flushed) return false;
        while (true) {
            const int received = avcodec_receive_frame(_codec, _frame);
            if (received == 0) {
                _take_frame();
                av_frame_unref(_frame);
                return true;
            }
            // The flag makes the next call return false, so the resampler is drained once. The
            // result is true if that draining, or anything still queued, leaves frames to read.
            if (received == AVERROR_EOF || _finished) {
                _flushed = true;
                _convert(nullptr, 0);  // the resampler's last frames
                return !_pending.empty();
            }
            if (received != AVERROR(EAGAIN)) return false;
            const int read = av_read_frame(_format, _packet);
            // The end of the file and a read error are handled alike: a null packet switches the
            // decoder to draining, and the loop goes on collecting the frames it still holds.
            if (read < 0) {
                _finished = true;
                avcodec_send_packet(_codec, nullptr);
                continue;
            }
            // Packets of other streams, such as cover art, are dropped here. The decoder has just
            // reported that it needs input, so it has room for this one.
            if (_packet->stream_index == _stream) avcodec_send_packet(_codec, _packet);
            av_packet_unref(_packet);
        }
    }

    // Passes the part of a decoded frame that lies after _skip_until to the resampler. What is cut
    // off never reaches the resampler, so its first input sample is the one at the grid point
    // chosen by restart.
    void _take_frame() {
        const int samples = _frame->nb_samples;
        int skip = 0;
        if (_skip_until > 0.0) {
            const std::int64_t pts = _frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                const double at =
                    static_cast<double>(pts - _start_pts) * av_q2d(_format->streams[_stream]->time_base);
                // The distance is in input samples. With a target of 1.0 s, a 44100 Hz frame of
                // 1152 samples starting at 0.99 s is 441 behind and keeps 711; one starting at 0.5
                // s is 22050 behind, is clamped to 1152 and vanishes.
                const double behind = (_skip_until - at) * _codec->sample_rate;
                skip =
                    static_cast<int>(std::clamp(std::llround(behind), 0LL, static_cast<long long>(samples)));
            }
            // The first frame that reaches the target ends the skipping. So does a frame without a
            // timestamp, which is kept whole because its place is unknown.
            if (skip < samples) _skip_until = 0.0;
        }
        if (skip >= samples) return;
        const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(_frame->format));
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(_frame->format));
        const std::uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
        // Planar audio has one pointer per channel, interleaved audio one for all. Skipping 441
        // stereo samples of 2 bytes moves each planar pointer by 882 bytes, but the single
        // interleaved one by 1764.
        for (int c = 0; c < (planar ? _channels : 1) && c < AV_NUM_DATA_POINTERS; ++c) {
            planes[c] = _frame->extended_data[c] +
                        static_cast<std::ptrdiff_t>(skip) * bytes * (planar ? 1 : _channels);
        }
        _convert(planes, samples - skip);
    }

    std::string _path;
    AVFormatContext* _format = nullptr;
    AVCodecContext* _codec = nullptr;
    SwrContext* _resampler = nullptr;
    AVPacket* _packet = nullptr;
    AVFrame* _frame = nullptr;
    int _stream = -1;
    int _channels = 0;
    int _out_channels = 2;
    std::int64_t _start_pts = 0;
    // In seconds from the start of the sound; zero means that nothing is to be skipped.
    double _skip_until = 0.0;
    // In frames at the output rate, counted after resampling, unlike _skip_until, which is applied
    // before it.
    std::int64_t _drop_frames = 0;
    // The file has no more packets, while the decoder may still hold frames.
    bool _finished = false;
    // The decoder and the resampler are both empty, so only a restart can bring more.
    bool _flushed = false;
    bool _untouched = true;  // opened and not read yet: already at the start
    // Interleaved left and right values; the length is even because _convert adds them in pairs.
    std::deque<double> _pending;
};

}  // namespace

// The log level belongs to the whole process, so the static runs this once, and it never makes a
// quieter log louder.
FfmpegAudioDecoderPort::FfmpegAudioDecoderPort() {
    // The MP3 decoder reports routine trimming of its encoder padding as warnings; keep the log for
    // real errors.
    static const bool quiet = [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
}

std::optional<double> FfmpegAudioDecoderPort::length_seconds(const std::string& path) {
    // Containers report lengths with encoder padding included, which would misplace the music's loop
    // point; counting the decoded samples is exact. That costs a full decode, so the answer is kept
    // for as long as the file stays the same (the preview rebuilds its plan on every story change).
    std::error_code failure;
    const auto size = std::filesystem::file_size(path, failure);
    const auto stamp =
        failure ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, failure);
    // Size and modification time are part of the key, so a changed file misses the cache and is
    // measured again. If either cannot be read, the cache is neither searched nor filled.
    const std::string key =
        failure ? std::string()
                : path + "|" + std::to_string(size) + "|" + std::to_string(stamp.time_since_epoch().count());
    // The export asks from a thread of its own while the live playback may ask on the UI thread.
    static std::mutex guard;
    static std::map<std::string, double> known;
    if (!key.empty()) {
        const std::lock_guard<std::mutex> lock(guard);
        const auto found = known.find(key);
        if (found != known.end()) return found->second;
    }
    // Decoding runs without the lock so that a long file does not block the other thread. Two
    // threads may then measure the same file at once, and both store the same answer. A failure is
    // not stored, so the next call tries again.
    const std::optional<double> length = _decoded_length(path);
    if (length && !key.empty()) {
        const std::lock_guard<std::mutex> lock(guard);
        known[key] = *length;
    }
    return length;
}

// Adds up the samples per channel of each decoded frame and divides by the codec's own rate:
// 441000 samples at 44100 Hz make 10 seconds. No resampler is involved, so its rounding cannot
// shift the result.
std::optional<double> FfmpegAudioDecoderPort::_decoded_length(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<double> length;
    const AVCodec* decoder = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;
    // The order matters, as each condition uses what the one before it produced. Whichever fails,
    // control falls through to the shared cleanup with length still unset.
    if (avformat_find_stream_info(format, nullptr) >= 0 &&
        (stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)) >= 0 && decoder &&
        (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0 && codec->sample_rate > 0 && packet && frame) {
        std::int64_t samples = 0;
        bool draining = false;
        while (true) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                samples += frame->nb_samples;
                av_frame_unref(frame);
                continue;
            }
            // Once draining, any result other than a frame ends the count; before that, only a
            // request for more input keeps it going.
            if (received != AVERROR(EAGAIN) || draining) break;
            if (av_read_frame(format, packet) < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        length = static_cast<double>(samples) / codec->sample_rate;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return length;
}

// Returns null when the file cannot be opened as sound; the decoder's destructor then releases
// whatever was opened on the way.
std::unique_ptr<AudioDecoder> FfmpegAudioDecoderPort::open(const std::string& path) {
    auto decoder = std::make_unique<FfmpegAudioDecoder>();
    if (!decoder->open(path)) return nullptr;
    return decoder;
}

}  // namespace zorvik

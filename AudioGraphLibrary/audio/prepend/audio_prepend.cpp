/*
 * Puts a clip in front of each file in a list and replaces every file it finishes. For each file,
 * clip and target are opened with FFmpeg, then a join is tried that encodes the clip alone and
 * copies the target's encoded data after it. Where the formats rule that out, both are decoded,
 * resampled and encoded as one stream through a single writer. Either way the result goes to a
 * staged temporary file, committed once all steps succeeded and no cancel came. Files are spread
 * over worker threads; the message buffer and the cancel epoch are thread-local, so an entry point
 * sets them before the work starts.
 */
#include "audio/prepend/audio_prepend.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "media/codec/staged_file.h"

namespace audio {
namespace {

// Frame length for encoders that take any length (PCM).
constexpr int kVariableFrame = 1024;

// The buffer starts zeroed, so the text is terminated whatever av_strerror does with the code.
std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Files run in parallel; each worker collects its lines here so they print in list order.
thread_local std::string* tMessages = nullptr;

// cancelPrepends moves the epoch on; a prepend runs under the epoch it started in and stops at
// its next step once that is no longer the current one.
std::atomic<uint64_t> cancelEpoch{0};
// Each entry point sets this before it calls PrependOne. A thread that runs a prepend without
// setting it would compare against 0 and count as cancelled after the first cancel of the process.
thread_local uint64_t tEpoch = 0;

// A prepend that started in epoch 3 sees 4 after a cancel and stops, while one started afterwards
// takes 4 as its own and runs. Relaxed order is enough because no other data is handed over
// through the counter.
bool Cancelled() { return cancelEpoch.load(std::memory_order_relaxed) != tEpoch; }

// Lines go to the worker's buffer when one is set, otherwise straight to stderr, as for
// prependToFile on an ordinary thread.
void Say(std::string_view message, const std::string& detail = {}) {
    if (tMessages != nullptr) {
        tMessages->append(message).append(detail).push_back('\n');
        return;
    }
    // A string_view need not end in a zero byte, so its length is passed as the precision.
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(message.size()), message.data(), detail.c_str());
}

// A codec id known to FFmpeg may still have no encoder in the linked build, so every candidate is
// looked up before it is chosen.
bool HasEncoder(AVCodecID id) { return id != AV_CODEC_ID_NONE && avcodec_find_encoder(id) != nullptr; }

// The path is taken by value because it is lowercased in place; the suffix is compared as given
// and must be lowercase already. "Song.MP3" matches ".mp3".
bool EndsWith(std::string path, std::string_view suffix) {
    for (auto& c : path) {
        // tolower is undefined for negative values, which bytes above 127 would be where char is
        // signed, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Tries the file's own codec first, then the container's default, then a guess from the extension,
// then AAC and MP3. A candidate without an encoder is passed over, so AV_CODEC_ID_NONE comes back
// only when the last two are missing as well.
AVCodecID ChooseEncoderId(const AVFormatContext* output, AVCodecID preferred, const std::string& path) {
    if (HasEncoder(preferred)) {
        return preferred;
    }
    if (output != nullptr && output->oformat != nullptr && HasEncoder(output->oformat->audio_codec)) {
        return output->oformat->audio_codec;
    }
    if (EndsWith(path, ".mp3") && HasEncoder(AV_CODEC_ID_MP3)) {
        return AV_CODEC_ID_MP3;
    }
    if ((EndsWith(path, ".wav") || EndsWith(path, ".wave")) && HasEncoder(AV_CODEC_ID_PCM_S16LE)) {
        return AV_CODEC_ID_PCM_S16LE;
    }
    if ((EndsWith(path, ".aac") || EndsWith(path, ".m4a") || EndsWith(path, ".mp4")) && HasEncoder(AV_CODEC_ID_AAC)) {
        return AV_CODEC_ID_AAC;
    }
    if (HasEncoder(AV_CODEC_ID_AAC)) {
        return AV_CODEC_ID_AAC;
    }
    return HasEncoder(AV_CODEC_ID_MP3) ? AV_CODEC_ID_MP3 : AV_CODEC_ID_NONE;
}

// Demuxer and decoder of one opened file. OpenInput may stop at any step; the destructor frees
// whatever was set by then, as both FFmpeg calls accept a null pointer.
struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    // Index of the chosen audio stream; -1 until one is found. Packets of other streams are
    // skipped by comparing with it.
    int stream = -1;
    ~Input() {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

/// Opens the file and the decoder of its first audio stream; prints why when it cannot.
bool OpenInput(const std::string& path, Input& in, const char* openFail, const char* infoFail,
               const char* decoderFail) {
    int ret = avformat_open_input(&in.format, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        Say(openFail, ErrorText(ret));
        return false;
    }
    ret = avformat_find_stream_info(in.format, nullptr);
    if (ret < 0) {
        Say(infoFail, ErrorText(ret));
        return false;
    }
    // The first audio stream wins; cover art or further audio tracks are not looked at.
    for (unsigned i = 0; i < in.format->nb_streams; ++i) {
        if (in.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            in.stream = static_cast<int>(i);
            break;
        }
    }
    if (in.stream < 0) {
        Say(decoderFail);
        return false;
    }
    const AVCodecParameters* par = in.format->streams[in.stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) {
        Say("No decoder for codec id ", std::to_string(par->codec_id));
        Say(decoderFail);
        return false;
    }
    in.decoder = avcodec_alloc_context3(codec);
    if (in.decoder == nullptr || avcodec_parameters_to_context(in.decoder, par) < 0) {
        Say(decoderFail);
        return false;
    }
    ret = avcodec_open2(in.decoder, codec, nullptr);
    if (ret < 0) {
        Say("avcodec_open2(dec) failed: ", ErrorText(ret));
        Say(decoderFail);
        return false;
    }
    // Some files give a channel count without an order. The resampler and the encoder need a real
    // layout, so the default for that count is used, for example stereo for 2. The count is read
    // first because the uninit clears it.
    if (in.decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = in.decoder->ch_layout.nb_channels;
        av_channel_layout_uninit(&in.decoder->ch_layout);
        av_channel_layout_default(&in.decoder->ch_layout, channels);
    }
    return true;
}

/// The encoder and everything that feeds it: one FIFO re-frames the resampled audio into the
/// encoder's frame length, one running timestamp covers clip and file.
class Writer {
public:
    // Works from any stage of set-up, since members not yet created are null. The I/O context is
    // closed before the format context that points to it is freed; after finish it is null already
    // and the close does nothing.
    ~Writer() {
        av_audio_fifo_free(fifo_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&encoder_);
        // Muxers with AVFMT_NOFILE do their own I/O, so there is no context of ours to close.
        if (output_ != nullptr && !(output_->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&output_->pb);
        }
        avformat_free_context(output_);
    }

    bool openOutput(const std::string& target, const std::string& temporary) {
        // The format follows the target's name; the bytes go to the temporary file.
        const int ret = avformat_alloc_output_context2(&output_, nullptr, nullptr, target.c_str());
        if (ret < 0 || output_ == nullptr) {
            Say("alloc output context fail: ", ErrorText(ret));
            return false;
        }
        // Only remembered here; writeHeader opens it once the encoder is known to work.
        temporary_ = temporary;
        return true;
    }

    // Needs openOutput first, and must run before writeHeader, which writes the stream parameters
    // filled in here. The encoder takes rate and layout from the target file, so the clip is the
    // one that gets converted to fit.
    bool createEncoder(const std::string& target, const Input& file) {
        const AVCodecParameters* par = file.format->streams[file.stream]->codecpar;
        const AVCodecID id = ChooseEncoderId(output_, par->codec_id, target);
        if (id == AV_CODEC_ID_NONE) {
            Say("cannot choose encoder id");
            return false;
        }
        const AVCodec* codec = avcodec_find_encoder(id);
        if (codec == nullptr) {
            Say("No encoder found for id: ", std::to_string(id));
            Say("open encoder fail");
            return false;
        }
        stream_ = avformat_new_stream(output_, nullptr);
        encoder_ = avcodec_alloc_context3(codec);
        if (stream_ == nullptr || encoder_ == nullptr) {
            Say("avformat_new_stream failed");
            Say("open encoder fail");
            return false;
        }
        encoder_->sample_rate = file.decoder->sample_rate;
        av_channel_layout_copy(&encoder_->ch_layout, &file.decoder->ch_layout);
        encoder_->sample_fmt = PickFormat(codec);
        // Bit rate of the source stream, or 128 kbit/s when the container does not state one.
        encoder_->bit_rate = par->bit_rate > 0 ? par->bit_rate : 128000;
        if (id == AV_CODEC_ID_AAC) {
            encoder_->frame_size = 1024;
        }
        // One tick is one sample, so timestamps are plain sample counts.
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
        // Containers that keep the codec configuration in their header need it as extradata, which
        // the encoder prepares while opening; the flag therefore has to be set before
        // avcodec_open2.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        if (id == AV_CODEC_ID_MP3) {
            av_dict_set(&options, "strict", "experimental", 0);
        }
        int ret = avcodec_open2(encoder_, codec, &options);
        av_dict_free(&options);
        if (ret < 0) {
            Say("avcodec_open2(enc) failed: ", ErrorText(ret));
            Say("open encoder fail");
            return false;
        }
        // Copied after the open because opening fills in values such as extradata and frame size.
        ret = avcodec_parameters_from_context(stream_->codecpar, encoder_);
        if (ret < 0) {
            Say("avcodec_parameters_from_context failed: ", ErrorText(ret));
            Say("open encoder fail");
            return false;
        }
        // A wish only: the muxer may pick another time base when the header is written, which is
        // why encode rescales each packet.
        stream_->time_base = encoder_->time_base;
        // Encoders with a fixed frame length must get exactly that many samples per frame, except
        // for the last one. Those that accept any length, or report 0, get kVariableFrame.
        frameSize_ = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder_->frame_size <= 0
                         ? kVariableFrame
                         : encoder_->frame_size;
        // The size is only the starting capacity; the FIFO grows when more is written, which
        // holding a whole clip relies on.
        fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, frameSize_);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        return fifo_ != nullptr && frame_ != nullptr && packet_ != nullptr;
    }

    /// An encoder without a container: packets stay in memory (`packets`, `packetSizes`). Used to
    /// encode the clip alone with the target's codec, rate, layout and bit rate.
    bool openMemoryEncoder(AVCodecID id, int sampleRate, const AVChannelLayout& layout, int64_t bitRate) {
        // With output_ left null, encode stores packets in memory and finish skips the trailer.
        // The set-up otherwise mirrors createEncoder, without a stream.
        const AVCodec* codec = avcodec_find_encoder(id);
        encoder_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (encoder_ == nullptr) {
            Say("No encoder found for id: ", std::to_string(id));
            return false;
        }
        encoder_->sample_rate = sampleRate;
        av_channel_layout_copy(&encoder_->ch_layout, &layout);
        encoder_->sample_fmt = PickFormat(codec);
        // JoinWav passes 0, which ends up as the default. For PCM the size of the data follows
        // from sample format, rate and channels instead.
        encoder_->bit_rate = bitRate > 0 ? bitRate : 128000;
        encoder_->time_base = AVRational{1, sampleRate};
        AVDictionary* options = nullptr;
        if (id == AV_CODEC_ID_MP3) {
            av_dict_set(&options, "strict", "experimental", 0);
        }
        const int ret = avcodec_open2(encoder_, codec, &options);
        av_dict_free(&options);
        if (ret < 0) {
            Say("avcodec_open2(enc) failed: ", ErrorText(ret));
            return false;
        }
        frameSize_ = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder_->frame_size <= 0
                         ? kVariableFrame
                         : encoder_->frame_size;
        fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, frameSize_);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        return fifo_ != nullptr && frame_ != nullptr && packet_ != nullptr;
    }

    /// While held, transcoded audio only collects in the FIFO.
    void hold(bool on) { hold_ = on; }
    // Samples per channel, already at the encoder's rate. With hold on, this is the whole length
    // of the clip after transcode.
    int held() const { return av_audio_fifo_size(fifo_); }
    // Valid after the encoder was opened; the joins read initial_padding, the encoder's delay in
    // samples, from it.
    const AVCodecContext* encoder() const { return encoder_; }
    // All packets back to back without separators; packetSizes gives the lengths needed to split
    // them. Both are complete only after finish.
    const std::vector<uint8_t>& packets() const { return memory_; }
    const std::vector<int>& packetSizes() const { return sizes_; }

    /// Puts `count` samples of silence in front of what the FIFO holds.
    bool prependSilence(int count) {
        // Zero is a normal case: delay and clip together already fill whole frames.
        if (count <= 0) {
            return true;
        }
        const int channels = encoder_->ch_layout.nb_channels;
        const int have = av_audio_fifo_size(fifo_);
        // A FIFO can only be appended to, so a second one is filled with the silence followed by
        // the old content, and then takes its place.
        AVAudioFifo* joined = av_audio_fifo_alloc(encoder_->sample_fmt, channels, count + have);
        uint8_t** data = nullptr;
        bool ok = joined != nullptr &&
                  av_samples_alloc_array_and_samples(&data, nullptr, channels, count + have, encoder_->sample_fmt, 0) >= 0;
        if (ok) {
            // One buffer serves both steps: first it holds the silence, then the old samples are
            // read over it. It has room for count + have, so either fits.
            av_samples_set_silence(data, 0, count, channels, encoder_->sample_fmt);
            ok = av_audio_fifo_write(joined, reinterpret_cast<void**>(data), count) == count;
            ok = ok && av_audio_fifo_read(fifo_, reinterpret_cast<void**>(data), have) == have &&
                 av_audio_fifo_write(joined, reinterpret_cast<void**>(data), have) == have;
        }
        // The samples are one allocation behind data[0] and the pointer array is another, so both
        // are freed.
        if (data != nullptr) {
            av_freep(&data[0]);
            av_freep(&data);
        }
        // On failure fifo_ stays in place for the destructor, but its samples may have been read
        // out already, so the caller has to give up.
        if (!ok) {
            av_audio_fifo_free(joined);
            return false;
        }
        av_audio_fifo_free(fifo_);
        fifo_ = joined;
        return true;
    }

    // Comes after createEncoder and before the first transcode, because packets cannot be written
    // ahead of the header.
    bool writeHeader() {
        if (!(output_->oformat->flags & AVFMT_NOFILE)) {
            const int ret = avio_open(&output_->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
            if (ret < 0) {
                Say("avio_open tmp fail: ", ErrorText(ret));
                return false;
            }
        }
        const int ret = avformat_write_header(output_, nullptr);
        if (ret < 0) {
            Say("write header fail: ", ErrorText(ret));
            return false;
        }
        return true;
    }

    /// Decodes the whole input, resamples it (flushing the resampler at its end) and encodes
    /// every whole frame; a short rest waits in the FIFO for the next input or the finish.
    bool transcode(Input& in, const char* failure) {
        // The resampler lives for one input, while the FIFO and the timestamp live in the writer.
        // Calling this for the clip and then for the file therefore joins them without a gap, even
        // inside one encoder frame.
        SwrContext* swr = nullptr;
        int ret = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                                      &in.decoder->ch_layout, in.decoder->sample_fmt, in.decoder->sample_rate, 0,
                                      nullptr);
        if (ret < 0 || swr == nullptr || swr_init(swr) < 0) {
            swr_free(&swr);
            Say("create resampler failed");
            return false;
        }
        AVPacket* packet = av_packet_alloc();
        AVFrame* decoded = av_frame_alloc();
        bool ok = packet != nullptr && decoded != nullptr;
        while (ok && av_read_frame(in.format, packet) >= 0) {
            // Checked once per packet, so a cancel takes effect within a packet's worth of work.
            if (Cancelled()) {
                Say("cancelled");
                ok = false;
            } else if (packet->stream_index == in.stream) {
                ret = avcodec_send_packet(in.decoder, packet);
                // A packet the decoder refuses is reported and left out; the rest of the input
                // still gets through.
                if (ret < 0) {
                    Say("avcodec_send_packet(dec) failed: ", ErrorText(ret));
                } else {
                    ok = drainDecoder(in, swr, decoded);
                }
            }
            av_packet_unref(packet);
        }
        // The order matters: the null packet makes the decoder hand out its last frames, and only
        // after those went through the resampler is the resampler's own delay drained. The other
        // way round, the end of the input would be out of order or lost.
        if (ok) {
            avcodec_send_packet(in.decoder, nullptr);
            ok = drainDecoder(in, swr, decoded) && resample(swr, nullptr);
        }
        av_frame_free(&decoded);
        av_packet_free(&packet);
        swr_free(&swr);
        if (!ok) {
            Say(failure);
        }
        return ok;
    }

    /// Encodes what the FIFO still holds, drains the encoder and writes the trailer.
    bool finish() {
        // The rest shorter than a frame goes in first, then the null frame tells the encoder that
        // no more input follows and it releases its delayed packets. No frame may be sent after
        // that, so a writer can be finished once.
        bool ok = encodeFromFifo(true);
        if (ok) {
            ok = encode(nullptr, "write_frame(flush) failed: ");
        }
        // The memory encoder has no container to complete.
        if (output_ == nullptr) {
            return ok;
        }
        const int ret = av_write_trailer(output_);
        if (ret < 0) {
            Say("write trailer fail: ", ErrorText(ret));
            ok = false;
        }
        // Closing writes out buffered bytes, so a full disk may show up only here; the result
        // counts towards success.
        if (!(output_->oformat->flags & AVFMT_NOFILE)) {
            ok = avio_closep(&output_->pb) >= 0 && ok;
        }
        return ok;
    }

private:
    // Takes the first of S16, FLTP and S16P that the encoder lists, otherwise the first entry of
    // its list. An encoder offering FLTP and S16P gets FLTP; one that lists only S32 gets S32.
    static AVSampleFormat PickFormat(const AVCodec* codec) {
        if (codec->sample_fmts == nullptr) {
            return AV_SAMPLE_FMT_FLTP;
        }
        for (AVSampleFormat wanted : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P}) {
            // The list has no length; AV_SAMPLE_FMT_NONE ends it.
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
                if (*f == wanted) {
                    return wanted;
                }
            }
        }
        return codec->sample_fmts[0];
    }

    // Passes on every frame the decoder has ready. EAGAIN means it wants another packet and EOF
    // that it is fully drained; both are normal ends. False comes only from the resampling or
    // encoding behind it.
    bool drainDecoder(Input& in, SwrContext* swr, AVFrame* decoded) {
        for (;;) {
            const int ret = avcodec_receive_frame(in.decoder, decoded);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
                return true;
            }
            if (ret < 0) {
                Say("avcodec_receive_frame failed: ", ErrorText(ret));
                return true;  // a damaged frame is skipped, as a player would
            }
            const bool ok = resample(swr, decoded);
            av_frame_unref(decoded);
            if (!ok) {
                return false;
            }
        }
    }

    /// Null input drains the resampler's delayed samples.
    bool resample(SwrContext* swr, const AVFrame* in) {
        for (;;) {
            const int inSamples = in != nullptr ? in->nb_samples : 0;
            // An upper bound that includes samples still delayed inside the resampler, so one
            // convert call can take the whole input frame.
            const int capacity = swr_get_out_samples(swr, inSamples);
            // Nothing can come out, which is how a flush ends when the resampler holds no delay.
            if (capacity <= 0) {
                return true;
            }
            uint8_t** data = nullptr;
            int ret = av_samples_alloc_array_and_samples(&data, nullptr, encoder_->ch_layout.nb_channels, capacity,
                                                         encoder_->sample_fmt, 0);
            if (ret < 0) {
                Say("av_frame_get_buffer failed");
                return false;
            }
            const int converted = swr_convert(swr, data, capacity, in != nullptr ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                              inSamples);
            bool ok = converted >= 0;
            if (!ok) {
                Say("swr_convert_frame failed: ", ErrorText(converted));
            } else if (converted > 0) {
                ok = av_audio_fifo_write(fifo_, reinterpret_cast<void**>(data), converted) == converted;
            }
            av_freep(&data[0]);
            av_freep(&data);
            // During a hold the samples stay in the FIFO; otherwise whole frames are encoded at
            // once, so the FIFO stays short for long files.
            if (!ok || (!hold_ && !encodeFromFifo(false))) {
                return false;
            }
            // One pass takes a whole input frame; a flush repeats until nothing is left.
            if (in != nullptr || converted == 0) {
                return true;
            }
        }
    }

    // With 2500 samples waiting and a frame length of 1152, two frames go out at timestamps 0 and
    // 1152 and 196 samples stay. With `all` set, those follow as a short frame at 2304, and the
    // next timestamp is 2500.
    bool encodeFromFifo(bool all) {
        while (av_audio_fifo_size(fifo_) >= frameSize_ || (all && av_audio_fifo_size(fifo_) > 0)) {
            const int n = std::min(frameSize_, av_audio_fifo_size(fifo_));
            // The encoder may still hold a reference to the previous frame's buffer, so each round
            // lets go of it and allocates a new one instead of writing over it.
            av_frame_unref(frame_);
            frame_->nb_samples = n;
            frame_->format = encoder_->sample_fmt;
            frame_->sample_rate = encoder_->sample_rate;
            av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
            if (av_frame_get_buffer(frame_, 0) < 0) {
                Say("av_frame_get_buffer failed");
                return false;
            }
            if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), n) != n) {
                return false;
            }
            // Counts samples sent, not time read from the inputs, so gaps or odd start times in
            // their timestamps do not reach the output.
            frame_->pts = pts_;
            pts_ += n;
            if (!encode(frame_, "av_interleaved_write_frame failed: ")) {
                return false;
            }
        }
        return true;
    }

    // Sends one frame and collects every packet that is ready. A null frame starts the flush,
    // after which the loop runs until EOF. One frame may yield no packet at first or several
    // later, so frames and packets do not pair up.
    bool encode(AVFrame* frame, const char* writeFailure) {
        int ret = avcodec_send_frame(encoder_, frame);
        if (ret < 0) {
            Say(frame != nullptr ? "avcodec_send_frame failed" : "avcodec_send_frame failed on flush");
            return false;
        }
        for (;;) {
            ret = avcodec_receive_packet(encoder_, packet_);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
                return true;
            }
            if (ret < 0) {
                Say("avcodec_receive_packet failed: ", ErrorText(ret));
                return false;
            }
            // The packet's data is reused by the next receive, so it is copied out before the
            // unref.
            if (output_ == nullptr) {
                memory_.insert(memory_.end(), packet_->data, packet_->data + packet_->size);
                sizes_.push_back(packet_->size);
                av_packet_unref(packet_);
                continue;
            }
            packet_->stream_index = stream_->index;
            // The encoder counts in samples, the stream in whatever time base the muxer settled on
            // when the header was written.
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            // This call takes over the packet's reference, so there is no unref here, unlike in
            // the memory branch.
            ret = av_interleaved_write_frame(output_, packet_);
            if (ret < 0) {
                Say(writeFailure, ErrorText(ret));
                return false;
            }
        }
    }

    AVFormatContext* output_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int frameSize_ = kVariableFrame;
    // Timestamp of the next frame in samples; it runs on from the clip into the file.
    int64_t pts_ = 0;
    bool hold_ = false;
    std::vector<uint8_t> memory_;
    std::vector<int> sizes_;
    // Path that receives the bytes; the target's own name serves only to choose the format.
    std::string temporary_;
};

// ---- Joining encoded data: the clip is encoded alone and the file's own bytes are copied after it.

/// How a join went: `unsuitable` leaves the temporary file unwritten, for the re-encode.
enum class Join { done, unsuitable, failed };

/// A file mapped read-only; the bytes are only scanned, the copy goes through the descriptor.
class MappedFile {
public:
    // Every failure, and an empty file, which cannot be mapped, leaves data() null; callers test
    // that before they use the bytes. The descriptor stays open for CopyRange even after mapping.
    explicit MappedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size > 0) {
            // MAP_POPULATE reads the file in ahead of time, since the frame scan touches it from
            // start to end.
            void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
            if (map != MAP_FAILED) {
                data_ = static_cast<const uint8_t*>(map);
                size_ = static_cast<size_t>(st.st_size);
            }
        }
    }
    ~MappedFile() {
        if (data_ != nullptr) {
            munmap(const_cast<uint8_t*>(data_), size_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would unmap the same memory and close the same descriptor twice.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    int fd() const { return fd_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// write may accept only part of the data, so the loop continues behind what was taken. An
// interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from
// spinning.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/// Copies `size` bytes of `from` starting at `offset` to the end of `to`, in the kernel when it can.
bool CopyRange(int from, off_t offset, int to, uint64_t size) {
    // In pieces, so that a cancel is seen within one of them.
    constexpr uint64_t kPiece = 8 << 20;
    while (size > 0) {
        if (Cancelled()) {
            return false;
        }
        // The kernel advances `offset` by what it copied, and `to` moves its own file position.
        // When the loop breaks off halfway, the read/write loop below therefore carries on at the
        // right place in both files.
        const ssize_t n = copy_file_range(from, &offset, to, nullptr, std::min(size, kPiece), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // These errors mean the kernel or file system cannot do this kind of copy, not that the
        // data is bad. Anything else is a real failure.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            break;  // the plain read/write loop below
        }
        // 0 means the source ended before `size` bytes were copied, for instance because it was
        // shortened meanwhile.
        if (n <= 0) {
            return false;
        }
        size -= static_cast<uint64_t>(n);
    }
    std::vector<uint8_t> block(1 << 20);
    while (size > 0) {
        if (Cancelled()) {
            return false;
        }
        // pread takes its position from `offset` and leaves the descriptor's own position alone.
        const ssize_t n = pread(from, block.data(), std::min<uint64_t>(size, block.size()), offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || !WriteAll(to, block.data(), static_cast<size_t>(n))) {
            return false;
        }
        offset += n;
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

// Builds the value byte by byte, so neither the alignment of `p` nor the byte order of the machine
// matters. MP3 header fields are big-endian, RIFF sizes little-endian.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint32_t Le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

/// One MPEG audio layer III frame header.
struct Mp3Header {
    int lsf = 0;  // 0 MPEG-1, 1 MPEG-2 and 2.5
    int rate = 0;
    int kbps = 0;
    bool mono = false;
    bool crc = false;
    // Length of the whole frame in bytes, the 4 header bytes and the padding byte included.
    size_t size = 0;
    // Samples per channel that one frame decodes to.
    int samples = 0;
    // Bytes of side information after the header; the "Info" mark follows it.
    size_t sideInfo = 0;
};

// Fills `h` and returns true only for a layer III frame with a listed bit rate that lies
// completely within `available`. `h` may be partly written on false, so it is used only after
// success.
bool ParseMp3Header(const uint8_t* p, size_t available, Mp3Header& h) {
    // The row is chosen by lsf. Index 0 (free format) and 15 (invalid) hold 0, which is rejected
    // below.
    static constexpr int kKbps[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    // A frame starts with 11 set bits: the whole first byte and the top three bits of the second.
    if (available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return false;
    }
    const int version = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = (p[1] >> 1) & 3;    // 1 layer III
    const int rateIndex = (p[2] >> 2) & 3;
    const int kbpsIndex = p[2] >> 4;
    if (version == 1 || layer != 1 || rateIndex == 3) {
        return false;
    }
    h.lsf = version == 3 ? 0 : 1;
    // The lower MPEG versions halve or quarter the base rate: index 0 gives 44100, 22050 or 11025
    // Hz.
    h.rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    h.kbps = kKbps[h.lsf][kbpsIndex];
    if (h.kbps == 0) {
        return false;  // free format or invalid
    }
    h.mono = (p[3] >> 6) == 3;
    // The bit is inverted: 0 means that a 16-bit check sum follows the header.
    h.crc = (p[1] & 1) == 0;
    h.samples = h.lsf != 0 ? 576 : 1152;
    // Integer division, as the format asks for. 128 kbit/s at 44100 Hz gives 144 * 128000 / 44100
    // = 417 bytes, or 418 with the padding bit set.
    h.size = static_cast<size_t>((h.lsf != 0 ? 72 : 144) * h.kbps * 1000 / h.rate + ((p[2] >> 1) & 1));
    h.sideInfo = h.lsf == 0 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    return h.size <= available;
}

// The size is not compared, because the padding bit lets it vary by one byte within a
// constant-bit-rate stream, for example 417 and 418.
bool SameStream(const Mp3Header& a, const Mp3Header& b) {
    return a.lsf == b.lsf && a.rate == b.rate && a.kbps == b.kbps && a.mono == b.mono;
}

/// What the join needs to know of an MP3 file: the tag header in front, the "Info" frame with its
/// frame count, encoder delay and padding, and where the audio frames are.
struct Mp3Layout {
    size_t info = 0;        // start of the "Info" frame (after any ID3v2 tag)
    Mp3Header header;       // of the "Info" frame, and of every audio frame
    size_t xing = 0;        // "Info" inside the frame
    size_t lame = 0;        // the LAME extension inside the frame
    size_t audio = 0;       // first audio frame
    size_t audioEnd = 0;    // end of the last audio frame; trailing tags follow
    // Count as stated by the "Info" frame, which does not count itself; ParseMp3 requires it to
    // match the frames found.
    uint32_t frames = 0;
    // Delay and padding are 12-bit values in samples, so neither can exceed 4095.
    int delay = 0;
    int padding = 0;
    // Offsets from the start of the file, one per audio frame; the new seek table is computed from
    // them.
    std::vector<size_t> frameStarts;
};

/// Only constant-bit-rate files with a gapless header and nothing unknown at the end qualify.
bool ParseMp3(const MappedFile& file, Mp3Layout& m) {
    const std::span<const uint8_t> b(file.data(), file.size());
    size_t at = 0;
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) {
        // The four size bytes of an ID3v2 tag carry 7 bits each, so a set top bit means the size
        // cannot be read this way.
        if ((b[6] | b[7] | b[8] | b[9]) & 0x80) {
            return false;
        }
        // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257; with the 10-byte tag header the frames
        // start at 267. A footer, announced by flag 0x10, adds 10 more.
        at = 10 + (size_t(b[6]) << 21 | size_t(b[7]) << 14 | size_t(b[8]) << 7 | b[9]) + ((b[5] & 0x10) ? 10 : 0);
    }
    // A check sum would move the side information by two bytes and break the fixed offsets used
    // below, so such a first frame is turned down.
    if (at >= b.size() || !ParseMp3Header(&b[at], b.size() - at, m.header) || m.header.crc) {
        return false;
    }
    m.info = at;
    // For MPEG-1 stereo this is 4 + 32 = 36, for MPEG-1 mono 4 + 17 = 21.
    m.xing = 4 + m.header.sideInfo;
    const uint8_t* f = &b[at];
    if (m.xing + 8 > m.header.size || std::memcmp(f + m.xing, "Info", 4) != 0) {
        return false;  // no header, or a variable-bit-rate "Xing" one
    }
    // Bit 0 announces the frame count, bit 1 the byte count, bit 2 the seek table and bit 3 a
    // quality value. The first two are required because the join rewrites both at fixed places.
    const uint32_t flags = Be32(f + m.xing + 4);
    if ((flags & 3) != 3) {
        return false;
    }
    m.frames = Be32(f + m.xing + 8);
    // Mark, flags and the two counts take 16 bytes, the seek table 100 and the quality 4. With all
    // of them present in an MPEG-1 stereo frame the extension starts at 36 + 16 + 100 + 4 = 156.
    m.lame = m.xing + 16 + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (m.lame + 36 > m.header.size) {
        return false;
    }
    const uint8_t* lame = f + m.lame;
    if (std::memcmp(lame, "LAME", 4) != 0 && std::memcmp(lame, "Lavc", 4) != 0 && std::memcmp(lame, "Lavf", 4) != 0) {
        return false;
    }
    // Two 12-bit numbers share three bytes: 0x24 0x04 0x89 means a delay of 0x240 = 576 and a
    // padding of 0x489 = 1161.
    m.delay = (lame[21] << 4) | (lame[22] >> 4);
    m.padding = ((lame[22] & 0x0F) << 8) | lame[23];
    m.audio = at + m.header.size;
    at = m.audio;
    Mp3Header h;
    // Hops from header to header by the computed size, so a single wrong size or foreign byte ends
    // the walk. The tail check and the frame count below then decide whether that was really the
    // end.
    while (at < b.size() && ParseMp3Header(&b[at], b.size() - at, h)) {
        if (!SameStream(h, m.header)) {
            return false;
        }
        m.frameStarts.push_back(at);
        at += h.size;
    }
    m.audioEnd = at;
    const size_t rest = b.size() - at;
    const bool knownTail = rest == 0 || (rest >= 3 && (std::memcmp(&b[at], "TAG", 3) == 0 || std::memcmp(&b[at], "ID3", 3) == 0)) ||
                           (rest >= 8 && std::memcmp(&b[at], "APETAGEX", 8) == 0);
    // The count has to match what was found: the new total is built on it, and seek table indexes
    // derived from that total go into frameStarts.
    return knownTail && m.frameStarts.size() == m.frames && m.frames > 0;
}

/// MP3: the clip is encoded alone with the file's rate, channels and bit rate; its frames go
/// between the file's "Info" frame and the file's own frames, which are copied unchanged. The
/// clip gets leading silence so that it fills whole frames and ends exactly where its last frame
/// does; the file's encoder delay, which decoders skip at the start of a file, then plays as a
/// short silence between the two (1105 samples with this encoder). The header is rewritten with
/// the new frame count, byte count, seek table, delay and check sums.
Join JoinMp3(Input& clip, Input& file, const std::string& filePath, int out) {
    // Both the header parsing and the copy read through this mapping and its descriptor, not
    // through `file`, so the demuxer of `file` is still at its start if a re-encode follows.
    const MappedFile bytes(filePath);
    Mp3Layout m;
    if (bytes.data() == nullptr || !ParseMp3(bytes, m) || file.decoder->sample_rate != m.header.rate ||
        file.decoder->ch_layout.nb_channels != (m.header.mono ? 1 : 2)) {
        return Join::unsuitable;
    }
    Writer writer;
    if (!writer.openMemoryEncoder(AV_CODEC_ID_MP3, m.header.rate, file.decoder->ch_layout,
                                  int64_t{m.header.kbps} * 1000)) {
        return Join::unsuitable;
    }
    // The silence in front depends on the length of the clip, which is known only once all of it
    // was decoded. Until then nothing may reach the encoder.
    writer.hold(true);
    if (!writer.transcode(clip, "process fixed failed")) {
        return Join::failed;
    }
    const int frame = m.header.samples;
    const int delay = writer.encoder()->initial_padding;
    const int content = writer.held();
    // Rounds up to whole frames. A clip of 44100 samples with a delay of 1105 needs 45205, which
    // is 40 frames of 1152 or 46080 samples, leaving 875 samples of silence to add.
    const int frames = (delay + content + frame - 1) / frame;
    const int silence = frames * frame - delay - content;
    // Continuing those numbers, 1105 + 875 - 529 = 1451 samples are to be skipped at the start.
    const int newDelay = delay + silence - 529;  // the header counts without the decoder's 529
    writer.hold(false);
    // The delay field has 12 bits, hence the limit of 4095. The hold has to end before finish, and
    // the silence has to be in place before the first frame is encoded.
    if (newDelay < 0 || newDelay > 4095 || !writer.prependSilence(silence) || !writer.finish()) {
        Say("process fixed failed");
        return Join::failed;
    }
    // Only the frames that carry the clip; the encoder's flush frames would sit in the middle.
    const auto& sizes = writer.packetSizes();
    if (static_cast<int>(sizes.size()) < frames) {
        Say("process fixed failed");
        return Join::failed;
    }
    size_t clipBytes = 0;
    const uint8_t* clipData = writer.packets().data();
    for (int i = 0; i < frames; ++i) {
        Mp3Header h;
        // Each packet must be exactly one frame of the same kind as the file's, since one "Info"
        // header describes them all and a constant bit rate is promised to players.
        if (!ParseMp3Header(clipData + clipBytes, static_cast<size_t>(sizes[i]), h) || !SameStream(h, m.header) ||
            h.size != static_cast<size_t>(sizes[i])) {
            return Join::unsuitable;  // the encoder made other frames than the file has
        }
        clipBytes += h.size;
    }

    // A patched copy of the file's "Info" frame. It keeps its length, so offsets inside the frame
    // stay valid.
    std::vector<uint8_t> info(bytes.data() + m.info, bytes.data() + m.info + m.header.size);
    const uint32_t total = m.frames + static_cast<uint32_t>(frames);
    const uint32_t totalBytes = Be32(&info[m.xing + 12]) + static_cast<uint32_t>(clipBytes);
    PutBe32(&info[m.xing + 8], total);
    PutBe32(&info[m.xing + 12], totalBytes);
    if (Be32(&info[m.xing + 4]) & 4) {
        // Seek table: for each percent of the duration, where that frame starts, in 1/256 of the size.
        for (int i = 0; i < 100; ++i) {
            // With 400 frames in total, entry 50 points to frame 200; if 40 of them are the
            // clip's, that is frame 160 of the file. As i stays below 100, the index stays below
            // the total and within frameStarts.
            const uint64_t index = uint64_t{total} * static_cast<uint64_t>(i) / 100;
            uint64_t offset = m.header.size;
            if (index < static_cast<uint64_t>(frames)) {
                for (uint64_t k = 0; k < index; ++k) {
                    offset += static_cast<uint64_t>(sizes[k]);
                }
            } else {
                offset += clipBytes + (m.frameStarts[index - static_cast<uint64_t>(frames)] - m.audio);
            }
            // An entry is one byte, so positions are scaled to 256 steps and capped at 255.
            info[m.xing + 16 + static_cast<size_t>(i)] = static_cast<uint8_t>(std::min<uint64_t>(255, offset * 256 / totalBytes));
        }
    }
    uint8_t* lame = &info[m.lame];
    // Same packing as read in ParseMp3: 1451 is 0x5AB, so byte 21 becomes 0x5A and the upper half
    // of byte 22 becomes 0xB. The lower half and byte 23 keep the file's padding, as its end is
    // unchanged.
    lame[21] = static_cast<uint8_t>(newDelay >> 4);
    lame[22] = static_cast<uint8_t>(((newDelay & 0x0F) << 4) | (m.padding >> 8));
    lame[23] = static_cast<uint8_t>(m.padding);
    PutBe32(lame + 28, Be32(lame + 28) + static_cast<uint32_t>(clipBytes));
    const AVCRC* table = av_crc_get_table(AV_CRC_16_ANSI_LE);
    // The check sum runs over the clip's frames and continues over the file's, in the order in
    // which they are written. Trailing tags are left out.
    uint32_t music = av_crc(table, 0, clipData, clipBytes);
    music = av_crc(table, music, bytes.data() + m.audio, m.audioEnd - m.audio);
    lame[32] = static_cast<uint8_t>(music >> 8);
    lame[33] = static_cast<uint8_t>(music);
    // Computed last, because it covers all bytes of the frame before it, including the fields and
    // the music check sum just changed.
    const uint32_t tag = av_crc(table, 0, info.data(), m.lame + 34);
    lame[34] = static_cast<uint8_t>(tag >> 8);
    lame[35] = static_cast<uint8_t>(tag);

    // Leading tag, new "Info" frame, clip, then everything from the file's first audio frame on,
    // which carries the trailing tags along.
    const bool ok = WriteAll(out, bytes.data(), m.info) && WriteAll(out, info.data(), info.size()) &&
                    WriteAll(out, clipData, clipBytes) &&
                    CopyRange(bytes.fd(), static_cast<off_t>(m.audio), out, bytes.size() - m.audio);
    if (!ok) {
        Say("write tmp fail: ", std::strerror(errno));
        return Join::failed;
    }
    return Join::done;
}

/// WAV: the clip is encoded with the file's PCM codec and written in front of the file's samples;
/// the RIFF, data and fact sizes grow by the clip. Other chunks are copied as they are.
Join JoinWav(Input& clip, Input& file, const std::string& filePath, int out) {
    const int in = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return Join::unsuitable;
    }
    // Closes the descriptor on each of the many early returns.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat st {};
    if (fstat(in, &st) != 0) {
        return Join::unsuitable;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Everything up to the start of the samples.
    std::vector<uint8_t> head;
    uint64_t dataAt = 0;
    uint64_t dataSize = 0;
    size_t factAt = 0;
    uint8_t riff[12];
    if (pread(in, riff, 12, 0) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return Join::unsuitable;
    }
    head.assign(riff, riff + 12);
    uint64_t at = 12;
    // Collects every chunk ahead of the samples in `head` and stops right after the 8-byte header
    // of "data". Reaching the end of the file without one makes the file unsuitable.
    for (;;) {
        uint8_t chunk[8];
        if (at + 8 > fileSize || pread(in, chunk, 8, static_cast<off_t>(at)) != 8) {
            return Join::unsuitable;
        }
        const uint32_t size = Le32(chunk + 4);
        head.insert(head.end(), chunk, chunk + 8);
        if (std::memcmp(chunk, "data", 4) == 0) {
            dataAt = at + 8;
            dataSize = size;
            break;
        }
        // RIFF chunks start at even offsets, so an odd size is followed by one pad byte that its
        // size field does not count.
        const uint64_t padded = size + (size & 1);
        // Chunks in front of the samples are held in memory, so one above 1 MiB sends the file to
        // the re-encode.
        if (padded > (1u << 20) || at + 8 + padded > fileSize) {
            return Join::unsuitable;
        }
        const size_t body = head.size();
        head.resize(body + padded);
        if (pread(in, &head[body], padded, static_cast<off_t>(at + 8)) != static_cast<ssize_t>(padded)) {
            return Join::unsuitable;
        }
        if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4) {
            // Position of the sample count within `head`. 0 stands for no fact chunk, which is
            // unambiguous because the RIFF header occupies the first 12 bytes.
            factAt = body;
        }
        at += 8 + padded;
    }
    const int blockAlign = file.format->streams[file.stream]->codecpar->block_align;
    // The size must be real, lie within the file and hold whole sample frames; otherwise clip and
    // file samples would not line up.
    if (dataSize == 0xFFFFFFFFu || dataAt + dataSize > fileSize || blockAlign <= 0 || dataSize % static_cast<uint64_t>(blockAlign) != 0) {
        return Join::unsuitable;  // streamed or damaged sizes
    }
    Writer writer;
    if (!writer.openMemoryEncoder(file.decoder->codec_id, file.decoder->sample_rate, file.decoder->ch_layout, 0)) {
        return Join::unsuitable;
    }
    // No hold here: PCM has no delay to line up, so the clip is encoded as it is decoded.
    if (!writer.transcode(clip, "process fixed failed")) {
        return Join::failed;
    }
    if (!writer.finish()) {
        Say("process fixed failed");
        return Join::failed;
    }
    const uint64_t clipBytes = writer.packets().size();
    // The clip must use the same bytes per sample frame as the file, or the channels would shift
    // from the join on.
    if (clipBytes % static_cast<uint64_t>(blockAlign) != 0) {
        return Join::unsuitable;
    }
    const uint64_t newData = dataSize + clipBytes;
    const uint64_t trailAt = dataAt + dataSize + (dataSize & 1);
    const uint64_t trail = trailAt < fileSize ? fileSize - trailAt : 0;
    // With a 44-byte head, 88200 bytes of samples and a 44100-byte clip, newData is 132300 and
    // newSize 132344; the RIFF field then gets 132336, as it leaves out its own first 8 bytes.
    const uint64_t newSize = head.size() + newData + (newData & 1) + trail;
    if (newData > 0xFFFFFFFFu || newSize - 8 > 0xFFFFFFFFu) {
        return Join::unsuitable;  // beyond what RIFF sizes hold
    }
    PutLe32(&head[4], static_cast<uint32_t>(newSize - 8));
    // The last four bytes of `head` are the size field of "data", because the loop above stopped
    // directly behind it.
    PutLe32(&head[head.size() - 4], static_cast<uint32_t>(newData));
    if (factAt != 0) {
        const uint64_t clipSamples = clipBytes / static_cast<uint64_t>(blockAlign);
        PutLe32(&head[factAt], static_cast<uint32_t>(Le32(&head[factAt]) + clipSamples));
    }
    static constexpr uint8_t kPad = 0;
    // The pad byte is decided anew from the joined size: an odd clip after odd data needs none,
    // although the file had one. Chunks after the samples follow from behind the old pad byte.
    const bool ok = WriteAll(out, head.data(), head.size()) && WriteAll(out, writer.packets().data(), clipBytes) &&
                    CopyRange(in, static_cast<off_t>(dataAt), out, dataSize) &&
                    ((newData & 1) == 0 || WriteAll(out, &kPad, 1)) && CopyRange(in, static_cast<off_t>(trailAt), out, trail);
    if (!ok) {
        Say("write tmp fail: ", std::strerror(errno));
        return Join::failed;
    }
    return Join::done;
}

/// M4A: the clip is encoded alone with the file's AAC settings and its packets go in front of the
/// file's own packets, which are copied into a new MP4 container (re-muxed, not re-encoded). As
/// for MP3 the clip ends on a packet boundary and the file's encoder delay (1024 samples) plays
/// between the two; the edit list skips the clip's delay at the start.
Join JoinM4a(Input& clip, Input& file, const std::string& filePath, const std::string& temporary) {
    const AVStream* source = file.format->streams[file.stream];
    const AVCodecParameters* par = source->codecpar;
    // The join counts in frames of 1024 samples, so a stream with longer frames is left to the
    // re-encode.
    if (par->codec_id != AV_CODEC_ID_AAC || par->frame_size > 1024) {
        return Join::unsuitable;
    }
    Writer clipWriter;
    if (!clipWriter.openMemoryEncoder(AV_CODEC_ID_AAC, file.decoder->sample_rate, file.decoder->ch_layout,
                                      par->bit_rate)) {
        return Join::unsuitable;
    }
    const AVCodecContext* encoder = clipWriter.encoder();
    // An MP4 track carries one decoder configuration for all its packets, so the clip's must equal
    // the file's byte for byte.
    if (encoder->frame_size != 1024 || encoder->extradata_size != par->extradata_size ||
        std::memcmp(encoder->extradata, par->extradata, static_cast<size_t>(par->extradata_size)) != 0) {
        return Join::unsuitable;  // another profile or configuration than the file's
    }
    clipWriter.hold(true);
    if (!clipWriter.transcode(clip, "process fixed failed")) {
        return Join::failed;
    }
    const int frame = 1024;
    const int delay = encoder->initial_padding;
    const int content = clipWriter.held();
    // A clip of 44100 samples with a delay of 1024 needs 45124, so 45 frames or 46080 samples, and
    // 956 samples of silence go in front.
    const int frames = (delay + content + frame - 1) / frame;
    const int silence = frames * frame - delay - content;
    clipWriter.hold(false);
    // The encoder may give more packets than `frames` while it is flushed; the surplus is not
    // written.
    if (!clipWriter.prependSilence(silence) || !clipWriter.finish() ||
        static_cast<int>(clipWriter.packetSizes().size()) < frames) {
        Say("process fixed failed");
        return Join::failed;
    }

    AVFormatContext* output = nullptr;
    int ret = avformat_alloc_output_context2(&output, nullptr, nullptr, filePath.c_str());
    if (ret < 0 || output == nullptr) {
        Say("alloc output context fail: ", ErrorText(ret));
        return Join::failed;
    }
    // Covers each early return below: packet, I/O context if still open, then the format context.
    // After a successful avio_closep the pointer is null and is not closed again.
    struct Closer {
        AVFormatContext* format;
        AVPacket* packet = av_packet_alloc();
        ~Closer() {
            av_packet_free(&packet);
            if (format->pb != nullptr) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    } closer{output};
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr || closer.packet == nullptr || avcodec_parameters_copy(stream->codecpar, par) < 0) {
        Say("avformat_new_stream failed");
        return Join::failed;
    }
    // The tag belongs to the source container; 0 lets the muxer choose the fitting one.
    stream->codecpar->codec_tag = 0;
    stream->time_base = AVRational{1, file.decoder->sample_rate};
    av_dict_copy(&output->metadata, file.format->metadata, 0);
    av_dict_copy(&stream->metadata, source->metadata, 0);
    if ((ret = avio_open(&output->pb, temporary.c_str(), AVIO_FLAG_WRITE)) < 0) {
        Say("avio_open tmp fail: ", ErrorText(ret));
        return Join::failed;
    }
    if ((ret = avformat_write_header(output, nullptr)) < 0) {
        Say("write header fail: ", ErrorText(ret));
        return Join::failed;
    }
    AVPacket* packet = closer.packet;
    // Takes times in samples and converts them to the stream's time base, read at each call since
    // the header may have changed it. av_write_frame leaves the packet with the caller, so each
    // call is followed by an unref.
    const auto write = [&](int64_t pts, int64_t duration) {
        packet->stream_index = stream->index;
        packet->pts = packet->dts = av_rescale_q(pts, AVRational{1, file.decoder->sample_rate}, stream->time_base);
        packet->duration = av_rescale_q(duration, AVRational{1, file.decoder->sample_rate}, stream->time_base);
        const int written = av_write_frame(output, packet);
        if (written < 0) {
            Say("av_interleaved_write_frame failed: ", ErrorText(written));
        }
        return written >= 0;
    };
    // The clip's packets start before 0 by its delay and silence: the edit list skips those.
    int64_t pts = -(delay + silence);
    size_t offset = 0;
    for (int i = 0; i < frames; ++i) {
        const int size = clipWriter.packetSizes()[static_cast<size_t>(i)];
        if (av_new_packet(packet, size) < 0) {
            return Join::failed;
        }
        std::memcpy(packet->data, clipWriter.packets().data() + offset, static_cast<size_t>(size));
        // Every AAC packet here can be decoded from, so each is marked as a key packet.
        packet->flags = AV_PKT_FLAG_KEY;
        offset += static_cast<size_t>(size);
        const bool ok = write(pts, frame);
        av_packet_unref(packet);
        if (!ok) {
            return Join::failed;
        }
        pts += frame;
    }
    // The file's packets as they are, its own delay included, each with its own duration (the
    // last one's shortened end stays).
    const AVRational sourceBase = source->time_base;
    const AVRational samples{1, file.decoder->sample_rate};
    int64_t first = AV_NOPTS_VALUE;
    while ((ret = av_read_frame(file.format, packet)) >= 0) {
        if (Cancelled()) {
            av_packet_unref(packet);
            Say("cancelled");
            return Join::failed;
        }
        if (packet->stream_index != file.stream) {
            av_packet_unref(packet);
            continue;
        }
        // Either timestamp will do, since audio packets are not reordered; the decoding time is
        // preferred when present.
        const int64_t at = av_rescale_q(packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, sourceBase, samples);
        // The source may start at a negative time because of its own delay. Times are taken
        // relative to the first packet, so -1024 becomes 0 and spacing between packets is kept.
        if (first == AV_NOPTS_VALUE) {
            first = at;
        }
        const int64_t duration = packet->duration > 0 ? av_rescale_q(packet->duration, sourceBase, samples) : frame;
        // Skip and discard marks applied to the packet's place at the start or end of the old
        // file; here it plays as ordinary data behind the clip.
        av_packet_free_side_data(packet);
        packet->flags &= ~AV_PKT_FLAG_DISCARD;
        const bool ok = write(pts + (at - first), duration);
        av_packet_unref(packet);
        if (!ok) {
            return Join::failed;
        }
    }
    // Only a regular end of file counts; after a read error the output would be a shortened copy
    // of the target.
    if (ret != AVERROR_EOF) {
        Say("process input failed");
        return Join::failed;
    }
    if ((ret = av_write_trailer(output)) < 0) {
        Say("write trailer fail: ", ErrorText(ret));
        return Join::failed;
    }
    // Closed here rather than in the Closer so that an error while writing the last bytes is seen
    // before the file is committed.
    if (avio_closep(&output->pb) < 0) {
        Say("write trailer fail: ", "closing the temporary file failed");
        return Join::failed;
    }
    return Join::done;
}

// The sample formats whose WAV data can be extended by plain copying; other codecs go through the
// re-encode.
bool IsPcm(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F64LE:
            return true;
        default:
            return false;
    }
}

/// The joins apply only when the target's name keeps the container it already has, as the
/// re-encode would.
Join TryJoin(Input& clip, Input& file, const std::string& filePath, const std::string& temporary) {
    const AVOutputFormat* guessed = av_guess_format(nullptr, filePath.c_str(), nullptr);
    if (guessed == nullptr) {
        return Join::unsuitable;
    }
    // The demuxer's name may be a list such as "mov,mp4,m4a", which is why the MP4 test searches
    // within it while the others compare the whole name.
    const std::string_view container = file.format->iformat->name;
    const std::string_view target = guessed->name;
    const AVCodecID codec = file.decoder->codec_id;
    if (codec == AV_CODEC_ID_AAC && container.find("mp4") != std::string_view::npos &&
        (target == "ipod" || target == "mp4")) {
        // Called ahead of the open below, since this join opens the temporary file itself through
        // the muxer.
        return JoinM4a(clip, file, filePath, temporary);
    }
    const bool mp3 = container == "mp3" && target == "mp3" && codec == AV_CODEC_ID_MP3;
    const bool wav = container == "wav" && target == "wav" && IsPcm(codec);
    if (!mp3 && !wav) {
        return Join::unsuitable;
    }
    // No O_CREAT: the staged file must exist already.
    const int out = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        Say("avio_open tmp fail: ", std::strerror(errno));
        return Join::failed;
    }
    Join result = mp3 ? JoinMp3(clip, file, filePath, out) : JoinWav(clip, file, filePath, out);
    // Some file systems report a failed write only at close, so a join counts as done only if this
    // succeeds as well.
    if (::close(out) != 0 && result == Join::done) {
        Say("write tmp fail: ", std::strerror(errno));
        result = Join::failed;
    }
    return result;
}

// Handles one file from opening to commit. `failed` ends it at once, while `unsuitable` leads to
// the full re-encode; a cancel during a join gives `failed`, so no re-encode is started after it.
bool PrependOne(const std::string& clipPath, const std::string& filePath) {
    if (clipPath.empty() || filePath.empty()) {
        Say("Empty file path");
        return false;
    }
    std::error_code error;
    // The overloads taking an error code do not throw; a path that cannot be examined counts as
    // missing.
    if (!std::filesystem::exists(clipPath, error) || !std::filesystem::exists(filePath, error)) {
        Say("file not exists");
        return false;
    }
    auto clip = std::make_unique<Input>();
    auto file = std::make_unique<Input>();
    const auto openClip = [&clipPath](Input& in) {
        return OpenInput(clipPath, in, "open fixed fail: ", "find fixed streaminfo fail: ", "open fixed decoder fail");
    };
    if (!openClip(*clip) ||
        !OpenInput(filePath, *file, "open input fail: ", "find input streaminfo fail: ", "open input decoder fail")) {
        return false;
    }
    // Staged under the absolute path of the target; an empty path() is treated as failure to
    // create the file.
    media::StagedFile staged(std::filesystem::absolute(filePath, error).string());
    const std::string& temporary = staged.path();
    if (temporary.empty()) {
        Say("avio_open tmp fail: ", "cannot create a temporary file");
        return false;
    }
    // Joining the encoded data where the format allows; otherwise the whole file is re-encoded.
    const Join joined = TryJoin(*clip, *file, filePath, temporary);
    bool ok = joined == Join::done;
    if (joined == Join::unsuitable) {
        // `file` is not reopened: the joins report `unsuitable` only before they read packets from
        // it. The clip goes first into the writer, then the file, and that order is what puts it
        // in front.
        clip = std::make_unique<Input>();  // the join may have read the clip already
        Writer writer;
        ok = openClip(*clip) && writer.openOutput(filePath, temporary) && writer.createEncoder(filePath, *file) &&
             writer.writeHeader() && writer.transcode(*clip, "process fixed failed") &&
             writer.transcode(*file, "process input failed") && writer.finish();
    }
    // A cancel after the last step still leaves the original: nothing is renamed then.
    if (!ok || Cancelled()) {
        return false;
    }
    // The rename replaces the target in one step: the original stays whole until then.
    if (!staged.commit()) {
        Say("rename tmp->orig fail");
        return false;
    }
    return true;
}

}  // namespace

// Runs on the calling thread and takes the current epoch, so cancels made before this call do not
// affect it.
bool prependToFile(const std::string& clipPath, const std::string& filePath) {
    tEpoch = cancelEpoch.load();
    return PrependOne(clipPath, filePath);
}

// Reaches all prepends running at this moment, from either entry point, and returns without
// waiting for them to stop.
void cancelPrepends() { cancelEpoch.fetch_add(1); }

// Returns true only if every file succeeded. A failure does not stop the others, so after false
// some files may already have the clip in front, and repeating the whole list would add it to them
// again.
bool prependAudio(const std::string& clipPath, const std::vector<std::string>& paths) {
    if (clipPath.empty() || paths.empty()) {
        Say("Empty paths provided");
        return false;
    }
    // Sets FFmpeg's log level for the whole process, not just for this call.
    av_log_set_level(AV_LOG_INFO);
    // The files are independent: each worker takes the next one; every file's lines are printed
    // together, in list order, once all are done.
    std::vector<std::string> messages(paths.size());
    // Chars rather than vector<bool>, which packs several flags into one byte; here each worker
    // writes an element of its own without a lock.
    std::vector<char> succeeded(paths.size(), 0);
    std::atomic<size_t> next{0};
    // One epoch for the whole list: a cancel also stops the files not started yet.
    const uint64_t epoch = cancelEpoch.load();
    const auto work = [&] {
        tEpoch = epoch;
        // The shared counter hands each index to exactly one worker, so a long file holds up only
        // the thread that took it.
        for (size_t i = next++; i < paths.size(); i = next++) {
            std::string& log = messages[i];
            tMessages = &log;
            Say("Processing: ", paths[i]);
            succeeded[i] = PrependOne(clipPath, paths[i]) ? 1 : 0;
            Say(succeeded[i] != 0 ? "Success: " : "Failed to prepend audio: ", paths[i]);
            tMessages = nullptr;
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; at least one worker is kept,
    // and no more than there are files.
    const size_t workers = std::min<size_t>(paths.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too; for a single file no thread is
    // created.
    for (size_t i = 1; i < workers; ++i) {
        threads.emplace_back(work);
    }
    work();
    // The joins must come before messages and flags are read: they make the workers' writes
    // visible here, and the workers use locals of this function.
    for (auto& thread : threads) {
        thread.join();
    }
    bool all = true;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::fputs(messages[i].c_str(), stderr);
        all = all && succeeded[i] != 0;
    }
    return all;
}

}  // namespace audio

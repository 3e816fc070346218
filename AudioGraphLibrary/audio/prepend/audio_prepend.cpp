#include "audio/prepend/audio_prepend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace audio {
namespace {

// Frame length for encoders that take any length (PCM).
constexpr int kVariableFrame = 1024;

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void Say(std::string_view message, const std::string& detail = {}) {
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(message.size()), message.data(), detail.c_str());
}

bool HasEncoder(AVCodecID id) { return id != AV_CODEC_ID_NONE && avcodec_find_encoder(id) != nullptr; }

bool EndsWith(std::string path, std::string_view suffix) {
    for (auto& c : path) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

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

struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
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
    ~Writer() {
        av_audio_fifo_free(fifo_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&encoder_);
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
        temporary_ = temporary;
        return true;
    }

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
        encoder_->bit_rate = par->bit_rate > 0 ? par->bit_rate : 128000;
        if (id == AV_CODEC_ID_AAC) {
            encoder_->frame_size = 1024;
        }
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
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
        ret = avcodec_parameters_from_context(stream_->codecpar, encoder_);
        if (ret < 0) {
            Say("avcodec_parameters_from_context failed: ", ErrorText(ret));
            Say("open encoder fail");
            return false;
        }
        stream_->time_base = encoder_->time_base;
        frameSize_ = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || encoder_->frame_size <= 0
                         ? kVariableFrame
                         : encoder_->frame_size;
        fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, frameSize_);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        return fifo_ != nullptr && frame_ != nullptr && packet_ != nullptr;
    }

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
            if (packet->stream_index == in.stream) {
                ret = avcodec_send_packet(in.decoder, packet);
                if (ret < 0) {
                    Say("avcodec_send_packet(dec) failed: ", ErrorText(ret));
                } else {
                    ok = drainDecoder(in, swr, decoded);
                }
            }
            av_packet_unref(packet);
        }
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
        bool ok = encodeFromFifo(true);
        if (ok) {
            ok = encode(nullptr, "write_frame(flush) failed: ");
        }
        const int ret = av_write_trailer(output_);
        if (ret < 0) {
            Say("write trailer fail: ", ErrorText(ret));
            ok = false;
        }
        if (!(output_->oformat->flags & AVFMT_NOFILE)) {
            ok = avio_closep(&output_->pb) >= 0 && ok;
        }
        return ok;
    }

private:
    static AVSampleFormat PickFormat(const AVCodec* codec) {
        if (codec->sample_fmts == nullptr) {
            return AV_SAMPLE_FMT_FLTP;
        }
        for (AVSampleFormat wanted : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P}) {
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
                if (*f == wanted) {
                    return wanted;
                }
            }
        }
        return codec->sample_fmts[0];
    }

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
            const int capacity = swr_get_out_samples(swr, inSamples);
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
            if (!ok || !encodeFromFifo(false)) {
                return false;
            }
            // One pass takes a whole input frame; a flush repeats until nothing is left.
            if (in != nullptr || converted == 0) {
                return true;
            }
        }
    }

    bool encodeFromFifo(bool all) {
        while (av_audio_fifo_size(fifo_) >= frameSize_ || (all && av_audio_fifo_size(fifo_) > 0)) {
            const int n = std::min(frameSize_, av_audio_fifo_size(fifo_));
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
            frame_->pts = pts_;
            pts_ += n;
            if (!encode(frame_, "av_interleaved_write_frame failed: ")) {
                return false;
            }
        }
        return true;
    }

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
            packet_->stream_index = stream_->index;
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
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
    int64_t pts_ = 0;
    std::string temporary_;
};

/// A new, empty, uniquely named file beside the target ("tmp_XXXXXX_" and the target's name),
/// or an empty string.
std::string MakeTemporary(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    std::string pattern = (target.parent_path() / ("tmp_XXXXXX_" + name)).string();
    const int fd = mkstemps(pattern.data(), static_cast<int>(name.size() + 1));
    if (fd < 0) {
        return {};
    }
    close(fd);
    return pattern;
}

}  // namespace

bool prependToFile(const std::string& clipPath, const std::string& filePath) {
    if (clipPath.empty() || filePath.empty()) {
        Say("Empty file path");
        return false;
    }
    std::error_code error;
    if (!std::filesystem::exists(clipPath, error) || !std::filesystem::exists(filePath, error)) {
        Say("file not exists");
        return false;
    }
    Input clip;
    Input file;
    if (!OpenInput(clipPath, clip, "open fixed fail: ", "find fixed streaminfo fail: ", "open fixed decoder fail") ||
        !OpenInput(filePath, file, "open input fail: ", "find input streaminfo fail: ", "open input decoder fail")) {
        return false;
    }
    const std::string temporary = MakeTemporary(std::filesystem::absolute(filePath, error));
    if (temporary.empty()) {
        Say("avio_open tmp fail: ", "cannot create a temporary file");
        return false;
    }
    bool ok = false;
    {
        Writer writer;
        ok = writer.openOutput(filePath, temporary) && writer.createEncoder(filePath, file) && writer.writeHeader() &&
             writer.transcode(clip, "process fixed failed") && writer.transcode(file, "process input failed") &&
             writer.finish();
    }
    if (!ok) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    // rename() replaces the target in one step: the original stays whole until then. The new
    // file keeps the original's permissions, not the temporary file's private ones.
    std::filesystem::permissions(temporary, std::filesystem::status(filePath, error).permissions(), error);
    if (std::rename(temporary.c_str(), filePath.c_str()) != 0) {
        Say("rename tmp->orig fail");
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool prependAudio(const std::string& clipPath, const std::vector<std::string>& paths) {
    if (clipPath.empty() || paths.empty()) {
        Say("Empty paths provided");
        return false;
    }
    av_log_set_level(AV_LOG_INFO);
    bool all = true;
    for (const auto& path : paths) {
        Say("Processing: ", path);
        if (prependToFile(clipPath, path)) {
            Say("Success: ", path);
        } else {
            Say("Failed to prepend audio: ", path);
            all = false;
        }
    }
    return all;
}

}  // namespace audio

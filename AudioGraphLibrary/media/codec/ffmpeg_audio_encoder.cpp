/*
 * Encodes blocks of float audio into a wav, mp3 or m4a file picked by the path's extension. open()
 * builds the muxer, codec, resampler and FIFO; write() resamples each block into the FIFO;
 * encodeFifo() cuts it into codec frames and writePacket() moves finished packets to the muxer.
 * The order of calls is open, write, flush (or a write marked last), stop, close; stop() and
 * close() do not flush, so samples still queued by then are not encoded. Output goes to a staged
 * file that replaces the target in close() only after an uncancelled run with no failure.
 */
#include "media/codec/ffmpeg_audio_encoder.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace media {
namespace {

// av_strerror also fills in a generic message for codes it does not know, so its return value can
// be ignored.
std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// 24-bit PCM takes signed 32-bit samples and keeps their top 24 bits.
const AVCodec* PcmEncoder(int sampleFormat, int bitsPerSample) {
    switch (sampleFormat) {
        case AV_SAMPLE_FMT_S16:
            return avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        case AV_SAMPLE_FMT_S32:
            // The bit depth matters only here: S32 with 24 bits gives 24-bit PCM, S32 with any
            // other depth gives 32-bit integer PCM.
            return avcodec_find_encoder(bitsPerSample == 24 ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S32LE);
        case AV_SAMPLE_FMT_FLT:
            return avcodec_find_encoder(AV_CODEC_ID_PCM_F32LE);
        default:
            return nullptr;
    }
}

// A codec without a list does not declare its formats and is taken to accept any. So a false
// result also proves that sample_fmts is not null, which open() relies on when it falls back to
// the first entry.
bool Lists(const AVCodec* codec, int sampleFormat) {
    if (codec->sample_fmts == nullptr) {
        return true;
    }
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == sampleFormat) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A path without a dot comes back whole, so a bare "wav" works like "song.wav". Letter case is
// kept, and the callers compare with lowercase names.
std::string FFmpegAudioEncoder::ExtensionOf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

bool FFmpegAudioEncoder::UsesBitRate(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    return ext == "mp3" || ext == "m4a";
}

// Picks the sample format a caller should request from open(). Bits count only for wav and
// channels only for mp3 and m4a; AV_SAMPLE_FMT_NONE means the combination has no format here, for
// instance an 8-bit wav.
int FFmpegAudioEncoder::SampleFormatFor(const std::string& path, int channels, int bits) {
    const std::string ext = ExtensionOf(path);
    if (ext == "wav") {
        switch (bits) {
            case 16:
                return AV_SAMPLE_FMT_S16;
            case 24:  // written as 24-bit PCM (setBitsPerSample)
                return AV_SAMPLE_FMT_S32;
            case 32:  // float, as audio tools mean a 32-bit WAV
                return AV_SAMPLE_FMT_FLT;
            default:
                return AV_SAMPLE_FMT_NONE;
        }
    }
    if (ext == "mp3" || ext == "m4a") {
        return channels == 1 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    }
    return AV_SAMPLE_FMT_NONE;
}

// Destroying an encoder that is still open finishes its file just as close() does, including the
// replacement of the target.
FFmpegAudioEncoder::~FFmpegAudioEncoder() { close(); }

// For use inside open() before begun_ is set: close() then sees a file that never began, frees
// whatever was built so far and discards the staged file.
bool FFmpegAudioEncoder::fail() {
    close();
    return false;
}

// Latches failed_ until the next open(). From then on write() and flush() return at once, stop()
// skips the trailer and close() discards the staged file instead of committing it.
void FFmpegAudioEncoder::writeFailed(const std::string& what) {
    // The first failure says why; the rest of the file is lost anyway.
    if (!failed_.exchange(true)) {
        LOG(ERROR) << what << ", " << path_;
    }
}

bool FFmpegAudioEncoder::open(const std::string& path, const AudioFormat& input, const AudioFormat& output) {
    // Finishes any earlier file first, while path_ and staged_ still belong to it. This also
    // clears a cancel that was set before this open.
    close();
    failed_ = false;
    input_ = input;
    output_ = output;
    path_ = path;
    flushed_ = false;
    const std::string ext = ExtensionOf(path);

    // Written beside the target, which stays as it was until the file is complete.
    staged_ = StagedFile(path);
    AVIOContext* io = nullptr;
    // An empty staged path means there is no file to write to; it is turned into an error code so
    // that both cases share one branch.
    if (const int opened = staged_.path().empty() ? AVERROR(EACCES)
                                                  : avio_open(&io, staged_.path().c_str(), AVIO_FLAG_WRITE);
        opened < 0) {
        LOG(ERROR) << "Could not open output file " << path << ", error " << opened;
        staged_.discard();
        return false;
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
        // Nothing owns io yet, so it must be closed here. Once it is stored in format_->pb,
        // close() takes care of it.
        avio_closep(&io);
        LOG(ERROR) << "Could not allocate output format context";
        return fail();
    }
    format_->pb = io;
    // The container is guessed from the target's name, not from the staged file's.
    format_->oformat = av_guess_format(nullptr, path.c_str(), nullptr);
    if (format_->oformat == nullptr) {
        LOG(ERROR) << "Could not find output file format";
        return fail();
    }
    // avformat_free_context frees url with FFmpeg's allocator, so it needs its own av_strdup copy.
    format_->url = av_strdup(staged_.path().c_str());
    if (format_->url == nullptr) {
        LOG(ERROR) << "Could not allocate url";
        return fail();
    }

    int sampleFormat = output.sampleFormat;
    // Stays null for an unknown extension or a wav sample format outside the three below; the
    // avcodec_open2 step then reports EINVAL and open() fails.
    const AVCodec* codec = nullptr;
    if (ext == "wav") {
        if (sampleFormat == AV_SAMPLE_FMT_S16 || sampleFormat == AV_SAMPLE_FMT_S32 ||
            sampleFormat == AV_SAMPLE_FMT_FLT) {
            codec = PcmEncoder(sampleFormat, bitsPerSample_);
            if (codec == nullptr) {
                LOG(ERROR) << "Could not find pcm encoder";
                return fail();
            }
        }
    } else if (ext == "mp3" || ext == "m4a") {
        codec = avcodec_find_encoder(ext == "mp3" ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AAC);
        if (codec == nullptr) {
            LOG(ERROR) << (ext == "mp3" ? "Could not find an mp3 encoder" : "Could not find an AAC encoder");
            return fail();
        }
        // AAC takes planar float only, so a mono request (interleaved float) falls back like MP3.
        // An ordinary mono export takes this road: a note, not an error.
        if (!Lists(codec, sampleFormat)) {
            LOG(INFO) << "Could not support sampleFormat " << sampleFormat;
            sampleFormat = codec->sample_fmts[0];
        }
    }

    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr) {
        LOG(ERROR) << "Could not create new stream";
        return fail();
    }
    codec_ = avcodec_alloc_context3(codec);
    if (codec_ == nullptr) {
        LOG(ERROR) << "Could not allocate an encoding context";
        return fail();
    }
    av_channel_layout_default(&codec_->ch_layout, output.channels);
    codec_->sample_rate = output.sampleRate;
    codec_->sample_fmt = static_cast<AVSampleFormat>(sampleFormat);
    codec_->bit_rate = bitRate_;
    // Lets avcodec_open2 accept encoders that FFmpeg marks as experimental.
    codec_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // One tick is one sample, so timestamps are plain sample counts. The lower bound keeps the
    // denominator from being zero.
    codec_->time_base = AVRational{1, std::max(1, output.sampleRate)};
    stream_->time_base = codec_->time_base;
    // Such containers keep the codec headers once in the file header rather than in the packets.
    // The flag must be set before avcodec_open2 to have an effect.
    if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    int ret = codec != nullptr ? avcodec_open2(codec_, codec, nullptr) : AVERROR(EINVAL);
    if (ret < 0) {
        LOG(ERROR) << "Could not open output codec, error " << ret;
        return fail();
    }
    // Must follow avcodec_open2, which fills in fields such as extradata that the muxer needs for
    // its header.
    if (ret = avcodec_parameters_from_context(stream_->codecpar, codec_); ret < 0) {
        LOG(ERROR) << "Could not initialize stream parameters, error " << ret;
        return fail();
    }

    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, input.channels);
    // The target side is read from codec_, not from output, so a sample format replaced by the
    // fallback above is what the resampler produces.
    ret = swr_alloc_set_opts2(&resampler_, &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate,
                              &inputLayout, static_cast<AVSampleFormat>(input.sampleFormat), input.sampleRate, 0,
                              nullptr);
    av_channel_layout_uninit(&inputLayout);
    if (ret >= 0) {
        ret = swr_init(resampler_);
    }
    if (ret < 0) {
        LOG(ERROR) << "Failed to initialize the resample context, error " << ret;
        return fail();
    }

    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) {
        LOG(ERROR) << "error allocating an audio frame";
        return fail();
    }
    frame_->format = codec_->sample_fmt;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    frame_->sample_rate = codec_->sample_rate;
    // Sizes the frame's buffer for a full frame; encodeFifo() later lowers nb_samples when the
    // last frame is short.
    frame_->nb_samples = getFrameSize();
    if (ret = av_frame_get_buffer(frame_, 0); ret < 0) {
        LOG(ERROR) << "error allocating an audio buffer, error " << ret;
        return fail();
    }

    // Tags have to be in place before avformat_write_header, which writes them out.
    for (const auto& [key, value] : options_) {
        av_dict_set(&format_->metadata, key.c_str(), value.c_str(), 0);
    }
    if (ret = avformat_write_header(format_, nullptr); ret < 0) {
        LOG(ERROR) << "error occurred when opening output file, error " << ret;
        return fail();
    }

    // Starts with room for one sample; write() enlarges it before each block it adds.
    fifo_ = av_audio_fifo_alloc(codec_->sample_fmt, codec_->ch_layout.nb_channels, 1);
    if (fifo_ == nullptr) {
        // Without a FIFO no sample could ever be written: the file would be empty.
        std::cerr << "Could not allocate FIFO" << std::endl;
        LOG(ERROR) << "Init fifo failed";
        return fail();
    }

    nextPts_ = 0;
    framesSent_ = 0;
    av_dump_format(format_, 0, path.c_str(), 1);
    open_ = true;
    // stop() clears open_ but only close() clears begun_, so close() can still tell that a stopped
    // file is to be committed. Both are set last, which leaves them false after a failed open().
    begun_ = true;
    return true;
}

// Falls back to 1024 samples before a codec is open and for codecs that take frames of any length,
// as PCM does.
int FFmpegAudioEncoder::getFrameSize() const {
    if (codec_ == nullptr || codec_->codec == nullptr ||
        (codec_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || codec_->frame_size <= 0) {
        return 1024;
    }
    return codec_->frame_size;
}

// Takes one float array per channel. A call with no samples and last set just drains what is
// queued; after stop() or a failure the call does nothing.
void FFmpegAudioEncoder::write(const float* const* channels, int numChannels, int numSamples, bool last) {
    if (codec_ == nullptr || !open_ || failed_) {
        return;
    }
    if (numSamples > 0 && numChannels > 0) {
        const int inRate = std::max(1, input_.sampleRate);
        // Upper bound on the output of this block: samples still held by the resampler plus the
        // new ones, rescaled and rounded up. With nothing held, 512 samples from 48000 to 44100 Hz
        // are 470.4, so 471.
        const int count = static_cast<int>(av_rescale_rnd(swr_get_delay(resampler_, inRate) + numSamples,
                                                          codec_->sample_rate, inRate, AV_ROUND_UP));
        const int outChannels = codec_->ch_layout.nb_channels;
        if (count > convertCapacity_) {
            if (convert_ != nullptr) {
                // The planes share one allocation that starts at convert_[0], so freeing that and
                // then the pointer array releases everything.
                av_freep(&convert_[0]);
                av_freep(&convert_);
            }
            // Cleared before the allocation so that a failure cannot leave a capacity with no
            // buffer behind it.
            convertCapacity_ = 0;
            if (av_samples_alloc_array_and_samples(&convert_, nullptr, outChannels, count, codec_->sample_fmt, 0) <
                0) {
                writeFailed("Could not allocate the conversion buffer");
                return;
            }
            convertCapacity_ = count;
        }
        // Blocks come as separate channels; an interleaved input format gets them interleaved.
        const float* planes[AV_NUM_DATA_POINTERS] = {};
        const int inChannels = std::max(1, input_.channels);
        for (int ch = 0; ch < inChannels && ch < AV_NUM_DATA_POINTERS; ++ch) {
            // When the block has fewer channels than the input format, its last channel is
            // repeated: a mono block for a stereo input feeds channel 0 to both sides.
            planes[ch] = channels[std::min(ch, numChannels - 1)];
        }
        const uint8_t** source = reinterpret_cast<const uint8_t**>(planes);
        const uint8_t* packed[1] = {};
        if (!av_sample_fmt_is_planar(static_cast<AVSampleFormat>(input_.sampleFormat))) {
            interleaved_.resize(static_cast<size_t>(numSamples) * static_cast<size_t>(inChannels));
            for (int i = 0; i < numSamples; ++i) {
                for (int ch = 0; ch < inChannels; ++ch) {
                    // Sample 3 of channel 1 in stereo lands at index 3 * 2 + 1 = 7.
                    interleaved_[static_cast<size_t>(i * inChannels + ch)] = planes[ch][i];
                }
            }
            packed[0] = reinterpret_cast<const uint8_t*>(interleaved_.data());
            source = packed;
        }
        // May return fewer than count; what the resampler keeps back is counted by swr_get_delay
        // on the next call.
        const int converted = swr_convert(resampler_, convert_, count, source, numSamples);
        if (converted < 0) {
            writeFailed("Error while converting, ret " + std::to_string(converted));
            return;
        }
        if (av_audio_fifo_realloc(fifo_, av_audio_fifo_size(fifo_) + converted) < 0) {
            std::cerr << "Could not reallocate FIFO" << std::endl;
            writeFailed("Could not reallocate FIFO");
            return;
        }
        if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(convert_), converted) < converted) {
            std::cerr << "Could not write data to FIFO" << std::endl;
            writeFailed("Could not write data to FIFO");
            return;
        }
    }
    encodeFifo(last);
    // No samples may follow the last block: once flushed, the codec answers further frames with
    // AVERROR_EOF, which would count as a failure.
    if (last) {
        flush();
    }
}

// Sends whole frames and leaves the remainder queued unless drain is set. With 2500 samples and
// frames of 1024, two frames go out and 452 samples wait; draining sends them as a short frame.
void FFmpegAudioEncoder::encodeFifo(bool drain) {
    const int frameSize = codec_->frame_size > 0 ? codec_->frame_size : 1024;
    while (!failed_ && (av_audio_fifo_size(fifo_) >= frameSize || (drain && av_audio_fifo_size(fifo_) > 0))) {
        const int n = std::min(frameSize, av_audio_fifo_size(fifo_));
        // The encoder may still hold a reference to the buffer sent last time; this gives the
        // frame a fresh one in that case, so the read below does not overwrite audio in use.
        if (av_frame_make_writable(frame_) < 0) {
            std::cerr << "Could not allocate output frame" << std::endl;
            writeFailed("Could not allocate output frame");
            return;
        }
        frame_->nb_samples = n;
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), n) < n) {
            std::cerr << "Could not read data from FIFO" << std::endl;
            writeFailed("Could not read data from FIFO");
            return;
        }
        // The pts is the count of samples sent before this frame: 0, 1024, 2048 and so on for
        // frames of 1024.
        frame_->pts = nextPts_;
        nextPts_ += n;
        if (const int ret = avcodec_send_frame(codec_, frame_); ret < 0) {
            writeFailed("Error sending a frame to the encoder " + ErrorText(ret));
            return;
        }
        ++framesSent_;
        // Emptying the codec after each frame keeps it ready to accept the next one.
        writePacket();
    }
}

// Writes every packet the codec has ready.
void FFmpegAudioEncoder::writePacket() {
    for (;;) {
        const int ret = avcodec_receive_packet(codec_, packet_);
        // Both are normal ends: EAGAIN means the codec wants more input, EOF that it has been
        // drained after flush().
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return;
        }
        if (ret < 0) {
            writeFailed("Error encoding a frame " + ErrorText(ret));
            return;
        }
        // avformat_write_header may replace the stream's time base, so it can differ from the
        // codec's by now.
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int written = av_write_frame(format_, packet_);
        // av_write_frame leaves the packet with the caller, so it is released before the result is
        // checked, on success and failure alike.
        av_packet_unref(packet_);
        if (written < 0) {
            writeFailed("Error while writing output packet " + ErrorText(written));
            return;
        }
    }
}

void FFmpegAudioEncoder::flush() {
    if (codec_ == nullptr || !open_ || flushed_ || failed_) {
        return;
    }
    // What is left in the FIFO is the end of the file, not to be dropped.
    encodeFifo(true);
    flushed_ = true;
    if (failed_) {
        return;
    }
    // A null frame switches the codec to draining, and writePacket() then collects the packets it
    // had delayed.
    if (const int ret = avcodec_send_frame(codec_, nullptr); ret < 0) {
        writeFailed("Error sending a frame to the encoder " + ErrorText(ret));
        return;
    }
    writePacket();
}

// Writes the trailer at most once per open(), as open_ is cleared at the end. It is skipped for
// cancelled or failed files, which close() discards anyway; the codec and muxer stay allocated
// until then.
void FFmpegAudioEncoder::stop() {
    if (open_ && !cancelled_ && !failed_) {
        LOG(INFO) << "FFmpegAudioEncoder::stop() av_writer_trailer";
        if (const int ret = av_write_trailer(format_); ret < 0) {
            writeFailed("Error writing the trailer " + ErrorText(ret));
        }
    }
    if (convert_ != nullptr) {
        av_freep(&convert_[0]);
        av_freep(&convert_);
    }
    convertCapacity_ = 0;
    open_ = false;
}

void FFmpegAudioEncoder::close() {
    // Opened since the last close, even when stop ran already.
    const bool wasOpen = std::exchange(begun_, false);
    // Must run before the frees below, because the trailer still needs format_ and its streams.
    stop();
    // These free functions accept null, so close() also works on an encoder that is half built or
    // was never opened. This one does not reset the pointer, hence the line after it.
    av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    swr_free(&resampler_);
    if (format_ != nullptr) {
        // A null oformat means open() failed after the file was opened, so pb still has to be
        // closed. Formats flagged AVFMT_NOFILE do their own I/O.
        if (format_->oformat == nullptr || (format_->oformat->flags & AVFMT_NOFILE) == 0) {
            // Buffered bytes reach the disk only here: a write error now still loses the file.
            const bool finishing = wasOpen && !cancelled_;
            if (finishing && format_->pb != nullptr) {
                avio_flush(format_->pb);
                // avio_flush returns nothing; a failed write shows up only in pb->error.
                if (format_->pb->error < 0) {
                    writeFailed("Error while writing output file " + ErrorText(format_->pb->error));
                }
            }
            if (avio_closep(&format_->pb) < 0 && finishing) {
                writeFailed("Error closing output file");
            }
        }
        avformat_free_context(format_);
        format_ = nullptr;
    }
    // The stream belonged to format_ and was freed with it.
    stream_ = nullptr;
    // Comes after the flush and close above, so an error found there sets failed_ in time to stop
    // the commit.
    if (wasOpen && !cancelled_ && !failed_) {
        if (!staged_.commit()) {
            writeFailed("Could not replace the target with the finished file");
        }
    } else if (!staged_.path().empty()) {
        if (wasOpen && failed_) {
            LOG(WARNING) << "Removed the incomplete file " << staged_.path() << ", " << path_ << " left as it was";
        }
        staged_.discard();
    }
    // Once closed the file is the user's: no later cancel may remove it.
    cancelled_ = false;
}

}  // namespace media

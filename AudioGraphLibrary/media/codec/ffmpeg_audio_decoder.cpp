/*
 * Decodes the best audio stream of a memory block or a regular file into interleaved 32-bit float
 * samples, through FFmpeg. An open call sets up custom I/O and the demuxer, then the codec and,
 * where the layouts differ, a resampler; a failure at any step ends in close(). A decode call
 * sizes a zeroed buffer from the wanted seconds, and fill() then moves packets through the codec,
 * with receiveFrames() converting and copying what comes out. The demuxer gets its bytes from the
 * read and seek callbacks, which work on the state kept in the object.
 */
#include "media/codec/ffmpeg_audio_decoder.h"

#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace media {
namespace {

// The only output layout the engine asks for; decode() writes 4-byte samples into one plane.
constexpr int32_t kInterleavedFloat = AV_SAMPLE_FMT_FLT;
constexpr int kFileBufferSize = 64 * 1024;

// A playlist (or any container naming other files) would have FFmpeg open what it names: a path,
// a FIFO, an address. Only the one input handed in is read.
int RefuseNestedOpen(AVFormatContext* /*context*/, AVIOContext** /*pb*/, const char* /*url*/, int /*flags*/,
                     AVDictionary** /*options*/) {
    return AVERROR(EPERM);
}

}  // namespace

FFmpegAudioDecoder::~FFmpegAudioDecoder() { close(); }

// The bytes are not copied: the caller must keep them alive and unchanged until close() or the
// next open. close() has to come first, because it resets the memory fields set here. Null data
// counts as size 0, so the first read reports the end of input.
bool FFmpegAudioDecoder::openBuffer(const uint8_t* data, size_t size, const AudioFormat* format) {
    close();
    memoryBase_ = data;
    memorySize_ = data != nullptr ? size : 0;
    memoryData_ = data;
    memoryLeft_ = memorySize_;
    if (!openInput(Source::memory, std::string()) || !openStream(format)) {
        close();
        return false;
    }
    return true;
}

bool FFmpegAudioDecoder::openFile(const std::string& path, const AudioFormat* format) {
    close();
    // close() leaves refusal_ alone, so after a failed open the caller can still ask why; it must
    // therefore be cleared here before a new attempt.
    refusal_ = FileRefusal::none;
    if (!openInput(Source::file, path) || !openStream(format)) {
        close();
        return false;
    }
    return true;
}

bool FFmpegAudioDecoder::openFileAtRate(const std::string& path, int32_t sampleRate) {
    close();
    refusal_ = FileRefusal::none;
    // The null format keeps the stream's own channel count: a mono file at 22050 Hz opened with
    // 48000 comes out as mono at 48000.
    if (!openInput(Source::file, path) || !openStream(nullptr, sampleRate)) {
        close();
        return false;
    }
    return true;
}

// Each resource goes into its member as soon as it exists, so on a false return the caller's
// close() frees exactly what was acquired so far.
bool FFmpegAudioDecoder::openInput(Source source, const std::string& path) {
    if (source == Source::file) {
        fd_ = openRegularFile(path, &refusal_);
        if (fd_ < 0) {
            LOG(ERROR) << "Could not open source file" << (refusal_ == FileRefusal::notRegular ? ": not a regular file" : "");
            return false;
        }
    }
    formatContext_ = avformat_alloc_context();
    if (formatContext_ == nullptr) {
        LOG(ERROR) << "Alloc AVFormatContext failed";
        return false;
    }
    const bool file = source == Source::file;
    // A file is read in larger pieces: a clip of minutes is decoded whole.
    const int bufferSize = file ? kFileBufferSize : ioBufferSize_;
    ioBuffer_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bufferSize)));
    if (ioBuffer_ == nullptr) {
        LOG(ERROR) << "Alloc buffer failed";
        return false;
    }
    // The I/O context keeps the this pointer and hands it to the callbacks as opaque, so the
    // object must stay at its address while an input is open. If this allocation fails, ioBuffer_
    // is still ours and close() frees it.
    ioContext_ = avio_alloc_context(ioBuffer_, bufferSize, 0, this,
                                    file ? &FFmpegAudioDecoder::readFile : &FFmpegAudioDecoder::readMemory, nullptr,
                                    file ? &FFmpegAudioDecoder::seekFile : &FFmpegAudioDecoder::seekMemory);
    if (ioContext_ == nullptr) {
        return false;
    }
    ioBuffer_ = nullptr;  // owned by the I/O context from here on (it may replace it)
    // Setting pb before avformat_open_input makes FFmpeg read through our callbacks instead of
    // opening the path itself; that would bypass the regular-file check.
    formatContext_->pb = ioContext_;
    formatContext_->io_open = &RefuseNestedOpen;
    // On failure avformat_open_input frees the format context and nulls the pointer; the
    // custom I/O context stays ours to free. A file's name still goes along: some formats are
    // told apart by their extension.
    if (avformat_open_input(&formatContext_, file ? path.c_str() : nullptr, nullptr, nullptr) < 0) {
        LOG(ERROR) << "Could not open input";
        return false;
    }
    if (avformat_find_stream_info(formatContext_, nullptr) < 0) {
        LOG(ERROR) << "Could not find stream information";
        return false;
    }
    return true;
}

bool FFmpegAudioDecoder::openStream(const AudioFormat* format, int32_t defaultRate) {
    // This also fills codec_ with a decoder for the chosen stream. The result is negative both
    // when there is no audio stream and when no decoder exists for it.
    const int index = av_find_best_stream(formatContext_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec_, 0);
    if (index < 0) {
        LOG(ERROR) << "Could not find stream in input file";
        return false;
    }
    streamIndex_ = index;
    AVStream* stream = formatContext_->streams[index];

    codecContext_ = avcodec_alloc_context3(codec_);
    if (codecContext_ == nullptr) {
        LOG(ERROR) << "Failed to allocate the codec context";
        return false;
    }
    // Packet timestamps count in the stream's time base, which the codec context does not learn
    // from the copied parameters.
    codecContext_->pkt_timebase = stream->time_base;
    if (avcodec_parameters_to_context(codecContext_, stream->codecpar) < 0) {
        LOG(ERROR) << "Failed to copy codec parameters to decoder context";
        return false;
    }
    if (avcodec_open2(codecContext_, codec_, nullptr) < 0) {
        LOG(ERROR) << "Failed to open codec";
        return false;
    }

    const int streamChannels = codecContext_->ch_layout.nb_channels;
    output_ = format != nullptr ? *format : AudioFormat{streamChannels, defaultRate, kInterleavedFloat};
    // Zero channels in the requested format means as many as the stream has.
    if (output_.channels == 0) {
        output_.channels = streamChannels;
    }
    // decode() hands out one interleaved float plane; any other layout would be written past
    // the buffers it sizes (planar output needs one plane per channel).
    if (output_.sampleFormat != kInterleavedFloat || output_.channels <= 0 || output_.sampleRate <= 0) {
        LOG(ERROR) << "Unsupported output format: channels " << output_.channels << ", rate " << output_.sampleRate
                   << ", format " << output_.sampleFormat;
        return false;
    }

    // Without a difference resampler_ stays null, and receiveFrames() copies decoded frames as
    // they are. A planar float stream needs the resampler even at the same rate and channel count,
    // because its channels must be interleaved.
    if (output_.channels != streamChannels || output_.sampleRate != codecContext_->sample_rate ||
        output_.sampleFormat != codecContext_->sample_fmt) {
        AVChannelLayout outLayout;
        AVChannelLayout inLayout;
        // Both layouts are the default for their channel count, for instance stereo for 2, so the
        // layout named by the stream itself plays no part in the mixing. The resampler keeps its
        // own copies, which is why both can be released right after the call.
        av_channel_layout_default(&outLayout, output_.channels);
        av_channel_layout_default(&inLayout, streamChannels);
        const int made = swr_alloc_set_opts2(&resampler_, &outLayout, static_cast<AVSampleFormat>(output_.sampleFormat),
                                             output_.sampleRate, &inLayout, codecContext_->sample_fmt,
                                             codecContext_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
        if (made < 0 || resampler_ == nullptr) {
            LOG(ERROR) << "Could not allocate resample context";
            return false;
        }
        if (swr_init(resampler_) < 0) {
            LOG(ERROR) << "Could not init SwrContext";
            return false;
        }
    }

    frame_ = av_frame_alloc();
    if (frame_ == nullptr) {
        LOG(ERROR) << "Error allocating an audio frame";
        return false;
    }
    // The packet is the last thing allocated, and blockSize() checks for it, so a decode on an
    // object that is not fully open yields 0.
    packet_ = av_packet_alloc();
    if (packet_ == nullptr) {
        LOG(ERROR) << "Error allocating an audio packet";
        return false;
    }
    return true;
}

// Counts floats, not sample frames: 1.5 seconds at 44100 Hz in stereo give 44100 * 1.5 * 2 =
// 132300. A result of 0 tells the decode calls to stop without allocating.
uint64_t FFmpegAudioDecoder::blockSize(double seconds) const {
    if (formatContext_ == nullptr || codecContext_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        return 0;
    }
    const double wanted = static_cast<double>(output_.sampleRate) * seconds * output_.channels;
    // A span that is empty, negative or not a number has nothing to hold.
    if (!(wanted >= 1.0)) {
        return 0;
    }
    // Checked while still a double: the count times four bytes must fit size_t, and converting an
    // out-of-range double to an integer is undefined.
    if (wanted >= static_cast<double>(std::numeric_limits<size_t>::max() / sizeof(float))) {
        LOG(ERROR) << "Calloc " << wanted << " size buffer failed";
        return 0;
    }
    return static_cast<uint64_t>(wanted);
}

// The buffer comes from calloc, so the caller releases it with free(). The return value is the
// size of the buffer, not the amount decoded: asking for 10 seconds of a 4 second mono clip at
// 44100 Hz returns 441000, of which about 176400 floats hold audio and the rest stays silent.
// decoded_ holds the real amount.
int64_t FFmpegAudioDecoder::decode(float*& out, double seconds) {
    out = nullptr;
    decoded_ = 0;
    const uint64_t count = blockSize(seconds);
    if (count == 0) {
        return 0;
    }
    out = static_cast<float*>(calloc(count, sizeof(float)));
    if (out == nullptr) {
        LOG(ERROR) << "Calloc " << count << " size buffer failed";
        return 0;
    }
    if (!fill(out, count)) {
        free(out);
        out = nullptr;
        return 0;
    }
    return static_cast<int64_t>(count);
}

int64_t FFmpegAudioDecoder::decode(std::vector<float>& out, double seconds) { return decode(out, seconds, {}); }

int64_t FFmpegAudioDecoder::decode(std::vector<float>& out, double seconds,
                                   const std::function<void(uint64_t)>& progress) {
    // Clearing first makes resize() write zeros to every element; otherwise old samples from a
    // reused vector would remain after the end of a short stream.
    out.clear();
    decoded_ = 0;
    const uint64_t count = blockSize(seconds);
    if (count == 0) {
        return 0;
    }
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        LOG(ERROR) << "Calloc " << count << " size buffer failed";
        out = {};
        return 0;
    }
    // The first report comes once the vector has its final size. Its storage does not move during
    // fill(), so a callback may read the floats counted as filled so far.
    if (progress) {
        progress(0);
    }
    if (!fill(out.data(), count, progress ? &progress : nullptr)) {
        out = {};
        return 0;
    }
    return static_cast<int64_t>(count);
}

// Returns false only when the conversion buffer cannot be allocated; decoding errors still give
// true, with the samples gained up to then. Nothing here rewinds the input or flushes the codec,
// so decoding from the start again needs a new open.
bool FFmpegAudioDecoder::fill(float* out, uint64_t count, const std::function<void(uint64_t)>* progress) {
    // One second of output: what one call of swr_convert may write.
    const int convertCapacity = output_.sampleRate;
    auto* convert = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(output_.channels) *
                                                    static_cast<size_t>(convertCapacity) * sizeof(float)));
    if (convert == nullptr) {
        LOG(ERROR) << "Malloc temp buffer failed";
        return false;
    }

    uint64_t filled = 0;
    bool more = true;
    while (more && av_read_frame(formatContext_, packet_) >= 0) {
        // Packets of other streams, such as cover art, must be released here before the next read
        // reuses packet_.
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            continue;
        }
        const int sent = avcodec_send_packet(codecContext_, packet_);
        av_packet_unref(packet_);
        // A refused packet is skipped and adds nothing to filled, so later samples follow directly
        // on the earlier ones, with no gap of silence.
        if (sent < 0) {
            LOG(ERROR) << "Error submitting a packet for decoding";
            continue;
        }
        // Taking out every ready frame before the next send is what keeps the codec from refusing
        // a packet because its output is full.
        more = receiveFrames(out, count, filled, convert, convertCapacity);
        // Reports follow each accepted packet, even if filled did not grow. The drain below sends
        // none, so the last reported value can be lower than decoded_.
        if (progress != nullptr) {
            (*progress)(filled);
        }
    }
    // At the end of the input a null packet makes the codec give up the frames it still holds. If
    // decoding was stopped early, this is skipped.
    if (more) {
        if (avcodec_send_packet(codecContext_, nullptr) < 0) {
            LOG(ERROR) << "Error submitting a packet for decoding";
        } else {
            receiveFrames(out, count, filled, convert, convertCapacity);
        }
    }
    av_free(convert);
    decoded_ = static_cast<int64_t>(filled);
    return true;
}

// Returns false when decoding must stop: the output is full, or a frame could not be decoded or
// converted without writing past the conversion buffer.
bool FFmpegAudioDecoder::receiveFrames(float* out, uint64_t count, uint64_t& filled, uint8_t* convert,
                                       int convertCapacity) {
    const auto channels = static_cast<uint64_t>(output_.channels);
    while (true) {
        const int received = avcodec_receive_frame(codecContext_, frame_);
        // EAGAIN means the codec wants another packet, AVERROR_EOF that it is fully drained;
        // neither is an error, and fill() decides what comes next.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            return true;
        }
        if (received < 0) {
            LOG(ERROR) << "Error during decoding";
            return false;
        }
        // A full output is noticed when the next frame arrives, which is then dropped. With count
        // 2000 and stereo frames of 1024 samples, the first frame copies 2000 of its 2048 floats
        // and the second one ends decoding.
        if (filled >= count) {
            av_frame_unref(frame_);
            return false;
        }
        const float* converted = nullptr;
        int64_t frames = 0;
        if (resampler_ != nullptr) {
            const int inRate = codecContext_->sample_rate;
            // Room is needed for the samples the resampler still holds as well as the new ones,
            // rounded up. With 16 held and 1024 new at 44100 Hz, going to 48000 Hz gives 1040 *
            // 48000 / 44100, so 1132.
            const int64_t wanted = av_rescale_rnd(swr_get_delay(resampler_, inRate) + frame_->nb_samples,
                                                  output_.sampleRate, inRate, AV_ROUND_UP);
            if (wanted > convertCapacity) {
                LOG(ERROR) << "Decoded frame of " << frame_->nb_samples << " samples is longer than the "
                           << convertCapacity << " sample conversion buffer; decoding stopped";
                av_frame_unref(frame_);
                return false;
            }
            uint8_t* planes[1] = {convert};
            const int made = swr_convert(resampler_, planes, static_cast<int>(wanted),
                                         const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
            if (made < 0) {
                LOG(ERROR) << "Resampling failed with code " << made << "; decoding stopped";
                av_frame_unref(frame_);
                return false;
            }
            converted = reinterpret_cast<const float*>(convert);
            // The resampler may return fewer samples than there was room for and keep the rest for
            // the next frame, so the copy goes by made and not by wanted.
            frames = made;
        } else {
            converted = reinterpret_cast<const float*>(frame_->data[0]);
            frames = frame_->nb_samples;
        }
        // Counted in floats across all channels, and cut to the space left so that the copy cannot
        // run past the caller's buffer.
        const uint64_t take = std::min(static_cast<uint64_t>(frames) * channels, count - filled);
        if (take > 0) {
            std::memcpy(out + filled, converted, take * sizeof(float));
        }
        filled += take;
        av_frame_unref(frame_);
    }
}

// The duration is in microseconds: 2500000 becomes 2.5 seconds. A closed decoder gives 0, and
// FFmpeg's marker for an unknown duration is negative, so both end in blockSize() returning 0.
int64_t FFmpegAudioDecoder::decodeAll(float*& out) {
    return decode(out, static_cast<double>(getDuration()) / 1000000.0);
}

// May run in any state and more than once, since the FFmpeg free calls used here accept null and
// reset their pointers. The format context goes before the I/O context it reads through, and the
// descriptor after both.
void FFmpegAudioDecoder::close() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avformat_close_input(&formatContext_);
    if (ioContext_ != nullptr) {
        // FFmpeg may have swapped the buffer for another, so the one to free is the context's
        // current one; avio_context_free does not release it.
        av_freep(&ioContext_->buffer);
        avio_context_free(&ioContext_);
    }
    av_freep(&ioBuffer_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    avcodec_free_context(&codecContext_);
    swr_free(&resampler_);
    codec_ = nullptr;
    memoryBase_ = nullptr;
    memorySize_ = 0;
    memoryData_ = nullptr;
    memoryLeft_ = 0;
    streamIndex_ = -1;
}

int64_t FFmpegAudioDecoder::getDuration() const {
    return formatContext_ != nullptr ? formatContext_->duration : 0;
}

// This is the source's channel count, not that of the decoded output: a stereo file decoded to
// mono still gives 2.
int32_t FFmpegAudioDecoder::getChannels() const {
    return codecContext_ != nullptr ? codecContext_->ch_layout.nb_channels : 0;
}

int FFmpegAudioDecoder::readMemory(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<FFmpegAudioDecoder*>(opaque);
    // The end has to be reported as AVERROR_EOF, since FFmpeg does not take 0 bytes as the end of
    // the input.
    if (self->memoryLeft_ == 0 || size <= 0) {
        return AVERROR_EOF;
    }
    const size_t n = std::min(static_cast<size_t>(size), self->memoryLeft_);
    std::memcpy(buf, self->memoryData_, n);
    self->memoryData_ += n;
    self->memoryLeft_ -= n;
    return static_cast<int>(n);
}

// Without a size the MP3 demuxer cannot check the stream's header and falls back to guessing the
// duration from the bit rate (with a warning per sample).
int64_t FFmpegAudioDecoder::seekMemory(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FFmpegAudioDecoder*>(opaque);
    const auto size = static_cast<int64_t>(self->memorySize_);
    // A size query must leave the read position where it is.
    if ((whence & AVSEEK_SIZE) != 0) {
        return size;
    }
    int64_t pos = 0;
    // AVSEEK_FORCE is only a hint bit; it is masked off so that the plain SEEK values match.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            pos = offset;
            break;
        case SEEK_CUR:
            pos = (self->memoryData_ - self->memoryBase_) + offset;
            break;
        case SEEK_END:
            pos = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // A position equal to the size is allowed, and the next read then reports the end.
    if (pos < 0 || pos > size) {
        return AVERROR(EINVAL);
    }
    // The pointer and the remaining count must change together, as readMemory() relies on both.
    // With 1000 bytes, SEEK_END and -128 give position 872 and 128 bytes left.
    self->memoryData_ = self->memoryBase_ + pos;
    self->memoryLeft_ = static_cast<size_t>(size - pos);
    return pos;
}

int FFmpegAudioDecoder::readFile(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<FFmpegAudioDecoder*>(opaque);
    for (;;) {
        // A negative size cast to size_t would become a huge length, hence the lower bound of 0. A
        // signal can interrupt the read before any data arrives, and then it is simply repeated.
        const ssize_t n = ::read(self->fd_, buf, static_cast<size_t>(std::max(size, 0)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return AVERROR(errno);
        }
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
}

int64_t FFmpegAudioDecoder::seekFile(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FFmpegAudioDecoder*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat status {};
        // fstat gives the size without moving the descriptor's offset, so reading goes on where it
        // was.
        return ::fstat(self->fd_, &status) == 0 ? static_cast<int64_t>(status.st_size) : AVERROR(errno);
    }
    // Unlike seekMemory(), this accepts a position past the end, as lseek does; the following read
    // returns 0 bytes and readFile() turns that into the end of input.
    const off_t pos = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(errno) : static_cast<int64_t>(pos);
}

}  // namespace media

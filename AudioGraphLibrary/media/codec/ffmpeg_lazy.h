// FFmpeg, loaded when the engine first decodes or encodes rather than when the program starts:
// its libraries pull in about ninety more shared objects, which the loader would otherwise map
// and relocate before the first window. The sources that call FFmpeg are compiled with this header
// forced in first (AudioGraphLibrary/CMakeLists.txt); each FFmpeg function they call becomes a call
// through a pointer looked up once in the loaded library. A function missing from the list below
// fails the editor's link with an undefined reference: add its line.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace media::ffmpeg {

enum class Library { avutil, swresample, avcodec, avformat };

// The address of `name` in `library`, loading the four libraries on the first call (from any
// thread). Ends the process with a message when a library or a function is missing, as the
// loader would have at start.
void* Resolve(Library library, const char* name);

// Whether the libraries have been loaded (by any thread). Until then nothing can hold memory of
// theirs, so the release functions below do nothing rather than load FFmpeg to free nothing.
bool Loaded();

}  // namespace media::ffmpeg

// One lookup per call site, made the first time it runs (thread-safe static initialisation).
#define ZERLIN_FFMPEG_CALL(library, name)                                                       \
    ([]() -> decltype(&::name) {                                                                \
        static const auto resolved = reinterpret_cast<decltype(&::name)>(                       \
            ::media::ffmpeg::Resolve(::media::ffmpeg::Library::library, #name));                \
        return resolved;                                                                        \
    }())

#define ZERLIN_FFMPEG_RELEASE(library, name, ...) \
    (::media::ffmpeg::Loaded() ? ZERLIN_FFMPEG_CALL(library, name)(__VA_ARGS__) : void())

#define av_audio_fifo_alloc(...) ZERLIN_FFMPEG_CALL(avutil, av_audio_fifo_alloc)(__VA_ARGS__)
#define av_audio_fifo_free(...) ZERLIN_FFMPEG_RELEASE(avutil, av_audio_fifo_free, __VA_ARGS__)
#define av_audio_fifo_read(...) ZERLIN_FFMPEG_CALL(avutil, av_audio_fifo_read)(__VA_ARGS__)
#define av_audio_fifo_realloc(...) ZERLIN_FFMPEG_CALL(avutil, av_audio_fifo_realloc)(__VA_ARGS__)
#define av_audio_fifo_size(...) ZERLIN_FFMPEG_CALL(avutil, av_audio_fifo_size)(__VA_ARGS__)
#define av_audio_fifo_write(...) ZERLIN_FFMPEG_CALL(avutil, av_audio_fifo_write)(__VA_ARGS__)
#define av_channel_layout_copy(...) ZERLIN_FFMPEG_CALL(avutil, av_channel_layout_copy)(__VA_ARGS__)
#define av_channel_layout_default(...) ZERLIN_FFMPEG_CALL(avutil, av_channel_layout_default)(__VA_ARGS__)
#define av_channel_layout_uninit(...) ZERLIN_FFMPEG_RELEASE(avutil, av_channel_layout_uninit, __VA_ARGS__)
#define av_crc(...) ZERLIN_FFMPEG_CALL(avutil, av_crc)(__VA_ARGS__)
#define av_crc_get_table(...) ZERLIN_FFMPEG_CALL(avutil, av_crc_get_table)(__VA_ARGS__)
#define av_dict_copy(...) ZERLIN_FFMPEG_CALL(avutil, av_dict_copy)(__VA_ARGS__)
#define av_dict_free(...) ZERLIN_FFMPEG_RELEASE(avutil, av_dict_free, __VA_ARGS__)
#define av_dict_set(...) ZERLIN_FFMPEG_CALL(avutil, av_dict_set)(__VA_ARGS__)
#define av_dump_format(...) ZERLIN_FFMPEG_CALL(avformat, av_dump_format)(__VA_ARGS__)
#define av_find_best_stream(...) ZERLIN_FFMPEG_CALL(avformat, av_find_best_stream)(__VA_ARGS__)
#define av_frame_alloc(...) ZERLIN_FFMPEG_CALL(avutil, av_frame_alloc)(__VA_ARGS__)
#define av_frame_free(...) ZERLIN_FFMPEG_RELEASE(avutil, av_frame_free, __VA_ARGS__)
#define av_frame_get_buffer(...) ZERLIN_FFMPEG_CALL(avutil, av_frame_get_buffer)(__VA_ARGS__)
#define av_frame_make_writable(...) ZERLIN_FFMPEG_CALL(avutil, av_frame_make_writable)(__VA_ARGS__)
#define av_frame_unref(...) ZERLIN_FFMPEG_CALL(avutil, av_frame_unref)(__VA_ARGS__)
#define av_free(...) ZERLIN_FFMPEG_RELEASE(avutil, av_free, __VA_ARGS__)
#define av_freep(...) ZERLIN_FFMPEG_RELEASE(avutil, av_freep, __VA_ARGS__)
#define av_guess_format(...) ZERLIN_FFMPEG_CALL(avformat, av_guess_format)(__VA_ARGS__)
#define av_interleaved_write_frame(...) ZERLIN_FFMPEG_CALL(avformat, av_interleaved_write_frame)(__VA_ARGS__)
#define av_log_set_level(...) ZERLIN_FFMPEG_CALL(avutil, av_log_set_level)(__VA_ARGS__)
#define av_malloc(...) ZERLIN_FFMPEG_CALL(avutil, av_malloc)(__VA_ARGS__)
#define av_new_packet(...) ZERLIN_FFMPEG_CALL(avcodec, av_new_packet)(__VA_ARGS__)
#define av_packet_alloc(...) ZERLIN_FFMPEG_CALL(avcodec, av_packet_alloc)(__VA_ARGS__)
#define av_packet_free(...) ZERLIN_FFMPEG_RELEASE(avcodec, av_packet_free, __VA_ARGS__)
#define av_packet_free_side_data(...) ZERLIN_FFMPEG_CALL(avcodec, av_packet_free_side_data)(__VA_ARGS__)
#define av_packet_rescale_ts(...) ZERLIN_FFMPEG_CALL(avcodec, av_packet_rescale_ts)(__VA_ARGS__)
#define av_packet_unref(...) ZERLIN_FFMPEG_CALL(avcodec, av_packet_unref)(__VA_ARGS__)
#define av_read_frame(...) ZERLIN_FFMPEG_CALL(avformat, av_read_frame)(__VA_ARGS__)
#define av_rescale_q(...) ZERLIN_FFMPEG_CALL(avutil, av_rescale_q)(__VA_ARGS__)
#define av_rescale_rnd(...) ZERLIN_FFMPEG_CALL(avutil, av_rescale_rnd)(__VA_ARGS__)
#define av_sample_fmt_is_planar(...) ZERLIN_FFMPEG_CALL(avutil, av_sample_fmt_is_planar)(__VA_ARGS__)
#define av_samples_alloc_array_and_samples(...) ZERLIN_FFMPEG_CALL(avutil, av_samples_alloc_array_and_samples)(__VA_ARGS__)
#define av_samples_set_silence(...) ZERLIN_FFMPEG_CALL(avutil, av_samples_set_silence)(__VA_ARGS__)
#define av_strdup(...) ZERLIN_FFMPEG_CALL(avutil, av_strdup)(__VA_ARGS__)
#define av_strerror(...) ZERLIN_FFMPEG_CALL(avutil, av_strerror)(__VA_ARGS__)
#define av_write_frame(...) ZERLIN_FFMPEG_CALL(avformat, av_write_frame)(__VA_ARGS__)
#define av_write_trailer(...) ZERLIN_FFMPEG_CALL(avformat, av_write_trailer)(__VA_ARGS__)
#define avcodec_alloc_context3(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_alloc_context3)(__VA_ARGS__)
#define avcodec_find_decoder(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_find_decoder)(__VA_ARGS__)
#define avcodec_find_encoder(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_find_encoder)(__VA_ARGS__)
#define avcodec_free_context(...) ZERLIN_FFMPEG_RELEASE(avcodec, avcodec_free_context, __VA_ARGS__)
#define avcodec_open2(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_open2)(__VA_ARGS__)
#define avcodec_parameters_copy(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_parameters_copy)(__VA_ARGS__)
#define avcodec_parameters_from_context(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_parameters_from_context)(__VA_ARGS__)
#define avcodec_parameters_to_context(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_parameters_to_context)(__VA_ARGS__)
#define avcodec_receive_frame(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_receive_frame)(__VA_ARGS__)
#define avcodec_receive_packet(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_receive_packet)(__VA_ARGS__)
#define avcodec_send_frame(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_send_frame)(__VA_ARGS__)
#define avcodec_send_packet(...) ZERLIN_FFMPEG_CALL(avcodec, avcodec_send_packet)(__VA_ARGS__)
#define avformat_alloc_context(...) ZERLIN_FFMPEG_CALL(avformat, avformat_alloc_context)(__VA_ARGS__)
#define avformat_alloc_output_context2(...) ZERLIN_FFMPEG_CALL(avformat, avformat_alloc_output_context2)(__VA_ARGS__)
#define avformat_close_input(...) ZERLIN_FFMPEG_RELEASE(avformat, avformat_close_input, __VA_ARGS__)
#define avformat_find_stream_info(...) ZERLIN_FFMPEG_CALL(avformat, avformat_find_stream_info)(__VA_ARGS__)
#define avformat_free_context(...) ZERLIN_FFMPEG_RELEASE(avformat, avformat_free_context, __VA_ARGS__)
#define avformat_new_stream(...) ZERLIN_FFMPEG_CALL(avformat, avformat_new_stream)(__VA_ARGS__)
#define avformat_open_input(...) ZERLIN_FFMPEG_CALL(avformat, avformat_open_input)(__VA_ARGS__)
#define avformat_write_header(...) ZERLIN_FFMPEG_CALL(avformat, avformat_write_header)(__VA_ARGS__)
#define avio_alloc_context(...) ZERLIN_FFMPEG_CALL(avformat, avio_alloc_context)(__VA_ARGS__)
#define avio_closep(...) ZERLIN_FFMPEG_CALL(avformat, avio_closep)(__VA_ARGS__)
#define avio_context_free(...) ZERLIN_FFMPEG_RELEASE(avformat, avio_context_free, __VA_ARGS__)
#define avio_flush(...) ZERLIN_FFMPEG_CALL(avformat, avio_flush)(__VA_ARGS__)
#define avio_open(...) ZERLIN_FFMPEG_CALL(avformat, avio_open)(__VA_ARGS__)
#define swr_alloc_set_opts2(...) ZERLIN_FFMPEG_CALL(swresample, swr_alloc_set_opts2)(__VA_ARGS__)
#define swr_convert(...) ZERLIN_FFMPEG_CALL(swresample, swr_convert)(__VA_ARGS__)
#define swr_free(...) ZERLIN_FFMPEG_RELEASE(swresample, swr_free, __VA_ARGS__)
#define swr_get_delay(...) ZERLIN_FFMPEG_CALL(swresample, swr_get_delay)(__VA_ARGS__)
#define swr_get_out_samples(...) ZERLIN_FFMPEG_CALL(swresample, swr_get_out_samples)(__VA_ARGS__)
#define swr_init(...) ZERLIN_FFMPEG_CALL(swresample, swr_init)(__VA_ARGS__)

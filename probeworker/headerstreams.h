#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <vector>

// Finding a file's stream parameters by decoding its first frames (avformat_find_stream_info) is
// most of what describing it costs. QuickTime/MP4 and MXF headers give them (the sample
// descriptions, the time-to-sample table, the descriptors): for such a file the first picture's
// parameter sets, read by libavcodec's parser without decoding, give what the headers leave out
// (pixel format, field order), and nothing is decoded. False when the file needs the full search:
// another container, a stream its headers leave undescribed, or a first picture the parser cannot
// tell. On success the context is back at its start.
bool describeFromHeaders(AVFormatContext* context);

// In a transport stream or an MXF file the headers leave to decoding, the search decodes H.264
// pictures only for what the parser reads from their parameter sets (size, pixel format, field
// order) and to guess the decoder's delay, which changes none of the answer: where the parser
// reads the first picture, its parameters are set and the search is told to open no decoder for
// the stream (through its `options`).
void spareH264Decoding(const char* path, AVFormatContext* context, std::vector<AVDictionary*>& options);

// The demuxer a file's first bytes leave no doubt about (a QuickTime file type box, an MXF header
// partition), which probing every demuxer would choose too; null where probing must decide.
const AVInputFormat* formatNamedByFirstBytes(const char* path);

/*
 * Moves audio and raw bytes between disk and memory, with libsndfile handling the audio formats.
 * Audio is held one vector per channel but travels interleaved, so reading and writing both
 * reshuffle it in blocks of kChunkFrames frames. Both writers fill a TemporaryFile through its
 * descriptor and call commit() last; any exception before that discards the partial result.
 * Failures surface as RenderError carrying the path.
 */
#include "tools/render/wav_file.h"

#include "tools/render/render_error.h"
#include "tools/render/temporary_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace veyra::render {

namespace {

constexpr sf_count_t kChunkFrames = 8192;

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

}  // namespace

AudioData readAudioFile(const std::string& path) {
    SF_INFO info{};
    SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        throw RenderError("cannot read " + path + ": " + sf_strerror(nullptr));
    }
    if (info.channels < 1 || info.samplerate < 1) {
        throw RenderError("cannot read " + path + ": no audio in it");
    }
    AudioData audio;
    audio.sampleRate = info.samplerate;
    const auto channels = static_cast<std::size_t>(info.channels);
    audio.channels.assign(channels, {});
    // The frame count from the header only sizes the reservation, with negative values clamped to
    // 0; the vectors grow by what is actually decoded.
    for (auto& channel : audio.channels) {
        channel.reserve(static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)));
    }
    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames) * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), kChunkFrames);
        if (got <= 0) {
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                // Frames lie one after another with their channels side by side: in stereo, frame
                // 3 of channel 1 is at 3 * 2 + 1 = 7.
                audio.channels[c].push_back(interleaved[static_cast<std::size_t>(f) * channels + c]);
            }
        }
    }
    // A read that returns nothing ends the loop at end of file and on a decoding error alike; only
    // the error state tells them apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        throw RenderError("cannot read " + path + ": " + sf_strerror(file.get()));
    }
    return audio;
}

// Every channel must hold at least audio.frames() samples, because the copy loop indexes them
// unchecked.
void writeFloatWav(const std::string& path, const AudioData& audio) {
    if (audio.channelCount() < 1 || audio.sampleRate < 1) {
        throw RenderError("nothing to write to " + path);
    }
    TemporaryFile temporary(path);
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channelCount();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    {
        // SF_FALSE keeps sf_close from closing the descriptor, which commit() still has to fsync
        // and close. The inner scope ends the libsndfile handle before that.
        SndFilePtr file(sf_open_fd(temporary.descriptor(), SFM_WRITE, &info, SF_FALSE));
        if (!file) {
            throw RenderError("cannot write " + path + ": " + sf_strerror(nullptr));
        }
        const auto channels = static_cast<std::size_t>(info.channels);
        std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames) * channels);
        const std::size_t frames = audio.frames();
        for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(kChunkFrames)) {
            // The last block may be short: 20000 frames go out as 8192, 8192 and 3616.
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(kChunkFrames), frames - start);
            for (std::size_t f = 0; f < count; ++f) {
                for (std::size_t c = 0; c < channels; ++c) {
                    interleaved[f * channels + c] = audio.channels[c][start + f];
                }
            }
            if (sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(count)) !=
                static_cast<sf_count_t>(count)) {
                throw RenderError("cannot write " + path + ": " + sf_strerror(file.get()));
            }
        }
        // Closing writes the final header sizes; an error there is an error too.
        if (sf_close(file.release()) != 0) {
            throw RenderError("cannot write " + path + ": header not written");
        }
    }
    temporary.commit();
}

void writeBytesAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    TemporaryFile temporary(path);
    std::size_t written = 0;
    // write() may accept fewer bytes than asked, so each pass resumes after those already taken;
    // an interrupted call is simply repeated. Empty input skips the loop and commits an empty
    // file.
    while (written < bytes.size()) {
        const auto n = ::write(temporary.descriptor(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw RenderError("cannot write " + path + ": " + std::strerror(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    temporary.commit();
}

std::vector<std::uint8_t> readBytes(const std::string& path, std::size_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw RenderError("cannot read " + path + ": not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw RenderError("cannot read " + path + ": " + std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    while (in) {
        // The final read usually comes up short and sets the stream's fail state, which ends the
        // loop, yet gcount() still reports the bytes to keep.
        in.read(buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Checking per buffer stops an oversized file early: with a limit of 5000, a 6000-byte
        // file fails on its second read. Exactly `limit` bytes is accepted.
        if (bytes.size() > limit) {
            throw RenderError(path + " is too large for a state file");
        }
    }
    if (in.bad()) {
        throw RenderError("cannot read " + path);
    }
    return bytes;
}

}  // namespace veyra::render

#include "spectral/transforms/stockham_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace veyra::spectral::transforms {
namespace {

std::vector<float> random_values(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

struct Result {
    std::vector<float> re;
    std::vector<float> im;
};

Result transform(const StockhamFft& fft, const std::vector<float>& re, const std::vector<float>& im) {
    const std::size_t h = fft.size();
    Result a{re, im};
    Result b{std::vector<float>(h), std::vector<float>(h)};
    return fft.forward(a.re.data(), a.im.data(), b.re.data(), b.im.data()) ? b : a;
}

// The eight-lane stages must give the bits of the four-lane ones, so the
// plug-in sounds the same on every processor.
TEST(StockhamFft, EightLaneStagesGiveTheBitsOfTheFourLaneOnes) {
    if (!StockhamFft::wide_vectors_available()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    for (std::size_t h = 1; h <= (std::size_t{1} << 15); h *= 2) {
        SCOPED_TRACE("h = " + std::to_string(h));
        StockhamFft fft;
        fft.prepare(h);
        const std::vector<float> re = random_values(h, 1);
        const std::vector<float> im = random_values(h, 2);
        fft.use_wide_vectors(true);
        const Result wide = transform(fft, re, im);
        fft.use_wide_vectors(false);
        const Result narrow = transform(fft, re, im);
        EXPECT_EQ(std::memcmp(wide.re.data(), narrow.re.data(), h * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(wide.im.data(), narrow.im.data(), h * sizeof(float)), 0);
    }
}

// Z[k] = sum z[j] e^(-2 pi i jk/h) at a size where every kind of stage runs:
// a unit impulse at j = 1 gives the twiddles themselves.
TEST(StockhamFft, ShiftedImpulseGivesTheUnitRootsInNaturalOrder) {
    for (bool wide : {false, true}) {
        constexpr std::size_t h = 2048;
        StockhamFft fft;
        fft.prepare(h);
        fft.use_wide_vectors(wide);
        std::vector<float> re(h, 0.0f);
        std::vector<float> im(h, 0.0f);
        re[1] = 1.0f;
        const Result r = transform(fft, re, im);
        for (std::size_t k = 0; k < h; ++k) {
            const double theta = -2.0 * 3.14159265358979323846 * double(k) / double(h);
            ASSERT_NEAR(r.re[k], std::cos(theta), 1e-6) << "bin " << k;
            ASSERT_NEAR(r.im[k], std::sin(theta), 1e-6) << "bin " << k;
        }
    }
}

}  // namespace
}  // namespace veyra::spectral::transforms

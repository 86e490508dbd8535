// encoding_detect_bench [benchmark options]: DetectEncoding on blocks of
// ASCII code, code with Japanese comments, UTF-8 Japanese text and the same in
// CP932 and EUC-JP, 4 KiB and 64 KiB long (the walk's block); and the
// conversion of a UTF-16 file to UTF-8. Bytes per second are of the whole
// block, the time is per block.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "codepage.h"
#include "encoding_convert.h"
#include "encoding_detect.h"
#include "utf8.h"

namespace {

using namespace talve;

std::string CodeLine(unsigned number) {
  return "  int value_" + std::to_string(number) + " = Compute(left, right, " +
         std::to_string(number * 7) + ");  // keep it\n";
}

// Hiragana mostly, then katakana and kanji, punctuation and line ends.
std::string JapaneseLine(std::mt19937& random) {
  static const char* const kKanji[] = {"日", "本", "語", "表", "示", "能", "力", "検",
                                       "索", "置", "換", "文", "字", "列", "設", "定"};
  std::string line;
  for (int i = 0; i < 30; ++i) {
    unsigned pick = random() % 20;
    if (pick < 10) {
      line += Utf8Of(U'\u3041' + random() % 83);
    } else if (pick < 14) {
      line += Utf8Of(U'\u30A1' + random() % 86);
    } else if (pick < 19) {
      line += kKanji[random() % 16];
    } else {
      line += "。";
    }
  }
  return line + "\r\n";
}

enum Kind { kAscii, kUtf8, kCp932, kEucJp, kCommented };

constexpr unsigned kBlocks = 64;

std::string Block(Kind kind, std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::string text;
  for (unsigned line = random() % 1000; text.size() < size * 2; ++line) {
    switch (kind) {
      case kAscii:
        text += CodeLine(line);
        break;
      case kCommented:
        text += line % 8 == 0 ? "  // " + JapaneseLine(random) : CodeLine(line);
        break;
      default:
        text += JapaneseLine(random);
    }
  }
  if (kind == kCp932) text = ConvertExactly(text, CodePageKind::Utf8, CodePageKind::Cp932).text;
  if (kind == kEucJp) text = ConvertExactly(text, CodePageKind::Utf8, CodePageKind::EucJp).text;
  return text.substr(0, size);
}

// Many different blocks in turn, as the walk meets them: one block again and
// again would let the branch predictor learn its bytes.
void Detect(benchmark::State& state, Kind kind) {
  std::vector<std::string> blocks;
  for (unsigned seed = 1; seed <= kBlocks; ++seed) {
    blocks.push_back(Block(kind, static_cast<std::size_t>(state.range(0)), seed));
  }
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DetectEncoding(blocks[next], CodePageKind::Utf8, false));
    next = (next + 1) % blocks.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blocks[0].size()));
  state.SetLabel(EncodingName(DetectEncoding(blocks[0], CodePageKind::Utf8, false)));
}

void Utf16File(benchmark::State& state) {
  std::string utf8 = Block(kUtf8, static_cast<std::size_t>(state.range(0)));
  utf8 = CutAtCharBoundaryIn(CodePageKind::Utf8, utf8, utf8.size() - 3);
  std::string utf16 = Utf8ToUtf16(utf8, false);
  for (auto _ : state) benchmark::DoNotOptimize(Utf16ToUtf8(utf16, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf16.size()));
}

constexpr std::int64_t kSmall = 4 * 1024, kBlock = 64 * 1024;

BENCHMARK_CAPTURE(Detect, ascii, kAscii)->Arg(kSmall)->Arg(kBlock);
BENCHMARK_CAPTURE(Detect, commented_code, kCommented)->Arg(kSmall)->Arg(kBlock);
BENCHMARK_CAPTURE(Detect, utf8_japanese, kUtf8)->Arg(kSmall)->Arg(kBlock);
BENCHMARK_CAPTURE(Detect, cp932_japanese, kCp932)->Arg(kSmall)->Arg(kBlock);
BENCHMARK_CAPTURE(Detect, eucjp_japanese, kEucJp)->Arg(kSmall)->Arg(kBlock);
BENCHMARK(Utf16File)->Arg(kBlock);

}  // namespace

BENCHMARK_MAIN();

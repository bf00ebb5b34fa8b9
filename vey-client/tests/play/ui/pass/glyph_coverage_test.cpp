// Every character the client writes has a glyph: the string constants of its sources and every
// key's label are looked up in the carried fonts' own character maps (read by FreeType, apart
// from the toolkit's loader) and in the families as the atlas bakes them. Players' names: the
// scripts the fonts hold are drawn, anything else is the one replacement mark.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vey-client/src/play/ui/keys/key_label.hpp"
#include "vey-client/src/play/ui/pass/fonts.hpp"
#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_client::play::ui {
namespace {

namespace fs = std::filesystem;
using pass::Family;
using pass::UiContext;

// Where a character was first met: a source line or a key.
using Sightings = std::map<char32_t, std::string>;

// The code points of UTF-8 `text` (a malformed byte is skipped).
std::vector<char32_t> code_points(std::string_view text) {
  // FIXME: this UTF-8 walk repeats the one in label_frame.cpp; both should use one shared decoder.
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

// The characters of the string literals in one C++ source, comments left out; an escape stands for
// no character of its own (the UI's escapes are "\n", "\"" and the like).
void literal_characters(const std::string& source, const std::string& where, Sightings& seen) {
  enum class In { Code, Line, Block, String, Char } in = In::Code;
  std::string literal;
  int line = 1;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    const char next = i + 1 < source.size() ? source[i + 1] : '\0';
    if (c == '\n') ++line;
    switch (in) {
      case In::Code:
        if (c == '/' && next == '/') in = In::Line;
        else if (c == '/' && next == '*') in = In::Block;
        else if (c == '"') in = In::String, literal.clear();
        else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])))) in = In::Char;
        break;
      case In::Line:
        if (c == '\n') in = In::Code;
        break;
      case In::Block:
        if (c == '*' && next == '/') in = In::Code, ++i;
        break;
      case In::String:
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          for (const char32_t p : code_points(literal)) seen.emplace(p, where + ":" + std::to_string(line));
          in = In::Code;
        } else {
          literal += c;
        }
        break;
      case In::Char:
        if (c == '\\') ++i;
        else if (c == '\'') in = In::Code;
        break;
    }
  }
}

// Every character the client's sources write in string literals, and every key's label.
Sightings characters_the_ui_writes() {
  Sightings seen;
  const fs::path root = fs::path(vey_common::testing::test_path("VEY_SOURCE_DIR")) / "vey-client" / "src";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    literal_characters(bytes.str(), fs::relative(entry.path(), root).string(), seen);
  }
  for (std::size_t k = 0; k < keys::kKeyCodeCount; ++k) {
    const auto key = *keys::key_at(k);
    for (const char32_t p : code_points(keys::key_label(key))) seen.emplace(p, "the label of " + std::string(keys::name(key)));
  }
  return seen;
}

// The carried fonts' character maps, as FreeType reads them.
class FontMaps {
 public:
  FontMaps() {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    for (const auto& font : pass::embedded_fonts()) {
      FT_Face face = nullptr;
      EXPECT_EQ(FT_New_Memory_Face(library_, font.data.data(), static_cast<FT_Long>(font.data.size()), 0, &face), 0)
          << font.name;
      if (face != nullptr) faces_.emplace_back(font.name, face);
    }
  }
  ~FontMaps() {
    for (auto& [name, face] : faces_) FT_Done_Face(face);
    FT_Done_FreeType(library_);
  }
  FontMaps(const FontMaps&) = delete;
  FontMaps& operator=(const FontMaps&) = delete;

  // The first carried font that maps `c`, or none.
  [[nodiscard]] std::optional<std::string_view> holder(char32_t c) const {
    for (const auto& [name, face] : faces_) {
      if (FT_Get_Char_Index(face, c) != 0) return name;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::size_t count() const { return faces_.size(); }

 private:
  FT_Library library_ = nullptr;
  std::vector<std::pair<std::string_view, FT_Face>> faces_;
};

constexpr std::array kFamilies{Family::Rajdhani500, Family::Rajdhani600, Family::Rajdhani700, Family::PlexMono400,
                               Family::PlexMono500};

// "U+2736 ✶" (the toolkit holds no character above U+FFFF, nor do the UI's texts).
std::string named(char32_t c) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "U+%04X ", static_cast<unsigned>(c));
  std::string out(text, static_cast<std::size_t>(n));
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

// A UI pass with every family baked at 13 points.
class Glyphs : public ::testing::Test {
 protected:
  static constexpr float kSize = 13.0f;
  void SetUp() override {
    frame([](UiContext& ui) {
      for (const Family f : kFamilies) {
        const pass::TextRun asks{"a", {f, kSize, {255, 255, 255, 255}, 0}};
        (void)ui.lay_out({&asks, 1}, std::nullopt);
      }
    });
    frame({});  // the pass bakes what was asked for before its frame
  }
  void frame(const std::function<void(UiContext&)>& layout) {
    pass_.run({.width = 800, .height = 600, .pixels_per_point = 1.0f, .seconds = 1.0f / 60.0f}, last_,
              [&](UiContext& ui) {
                if (layout) layout(ui);
              });
  }
  [[nodiscard]] const ImFont* baked(Family family) { return pass_.fonts().baked({family, kSize}); }
  [[nodiscard]] static std::string_view family_name(Family family) {
    return pass::kFamilyNames[static_cast<std::size_t>(family)];
  }

  pass::UiPass pass_;
  vey_render::ui::UiFrame last_;
};

TEST_F(Glyphs, EveryCharacterTheClientWritesIsInACarriedFontAndInEveryFamilyAsBaked) {
  const FontMaps maps;
  ASSERT_EQ(maps.count(), 7u);
  const Sightings seen = characters_the_ui_writes();
  ASSERT_TRUE(seen.contains(U'✶')) << "the lasers' icon, written in the fleet panel";
  ASSERT_TRUE(seen.contains(U'↑')) << "a key label";
  for (const auto& [c, where] : seen) {
    if (c < 0x20) continue;  // a control character of a literal ("\t" written as itself)
    const std::string text = named(c);
    EXPECT_TRUE(maps.holder(c)) << text << " (" << where << ") is in none of the carried fonts";
    for (const Family f : kFamilies) {
      const ImFont* font = baked(f);
      ASSERT_NE(font, nullptr) << family_name(f);
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << text << " (" << where << ") has no glyph in " << family_name(f);
    }
  }
}

// A name through the facade: each character the carried fonts hold (by FreeType's reading) is
// drawn with its own glyph, any other as the replacement mark; never as "?".
TEST_F(Glyphs, ANameDrawsTheScriptsTheFontsHoldAndTheRestAsTheReplacementMark) {
  const FontMaps maps;
  struct Case {
    std::string_view name;
    Family family;
  };
  const Case cases[] = {{"Zo Ωmega 名前", Family::Rajdhani600},
                        {"Жук Łódź Ἀ😀", Family::Rajdhani500},
                        {"Zo Ωmega Жук 名", Family::PlexMono400}};
  const pass::Layer layer{pass::Order::Middle, "name"};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " in " << family_name(c.family));
    const pass::TextRun run{c.name, {c.family, kSize, {255, 255, 255, 255}, 0}};
    frame([&](UiContext& ui) { ui.text(layer, {100, 50}, {&run, 1}, std::nullopt); });
    const ImFont* font = baked(c.family);
    ASSERT_NE(font, nullptr);
    const ImFontGlyph* mark = font->FindGlyphNoFallback(pass::kReplacementMark);
    ASSERT_NE(mark, nullptr);
    const ImFontGlyph* question = font->FindGlyphNoFallback('?');
    std::vector<const ImFontGlyph*> expected;
    std::size_t replaced = 0;
    for (const char32_t p : code_points(c.name)) {
      if (p == U' ') continue;
      const bool held = maps.holder(p).has_value();
      replaced += held ? 0 : 1;
      expected.push_back(held ? font->FindGlyphNoFallback(static_cast<ImWchar>(p)) : mark);
      EXPECT_NE(expected.back(), nullptr) << named(p) << " is held by " << maps.holder(p).value_or("no font");
    }
    EXPECT_GT(replaced, 0u) << "each name holds a character no font has";
    // The quads in the order written, each four vertices from its top-left texel.
    const auto& vertices = last_.primitives.vertices();
    ASSERT_EQ(vertices.size(), expected.size() * 4);
    for (std::size_t q = 0; q < expected.size(); ++q) {
      if (expected[q] == nullptr) continue;
      const ImDrawVert& corner = vertices[q * 4];
      EXPECT_EQ(corner.uv.x, expected[q]->U0) << "glyph " << q;
      EXPECT_EQ(corner.uv.y, expected[q]->V0) << "glyph " << q;
      EXPECT_FALSE(question != nullptr && corner.uv.x == question->U0 && corner.uv.y == question->V0) << "glyph " << q;
    }
  }
}

// The mark is the same in every font, the default one that stands in for a size not yet baked
// included.
TEST_F(Glyphs, EveryFontFallsBackOnTheReplacementMark) {
  std::vector<const ImFont*> fonts{pass_.fonts().atlas().Fonts[0]};
  for (const Family f : kFamilies) fonts.push_back(baked(f));
  for (const ImFont* font : fonts) {
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FallbackChar, pass::kReplacementMark) << font->GetDebugName();
    EXPECT_EQ(font->FallbackGlyph, font->FindGlyphNoFallback(pass::kReplacementMark)) << font->GetDebugName();
    EXPECT_NE(font->FindGlyph(0x540D), font->FindGlyphNoFallback('?')) << "名 in " << font->GetDebugName();
  }
}

}  // namespace
}  // namespace vey_client::play::ui

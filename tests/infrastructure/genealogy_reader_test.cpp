/*
 * Follows a family file from its bytes to a stored story: the GEDCOM and Gramps readers build a
 * tree, the mapping turns it into a project, and the project service stores it. Two sample files
 * describe nearly the same family, and many tests damage or re-encode them or small variants of
 * them. Damage to one GEDCOM line costs a record or a part of it and is listed with line and
 * reason, while broken XML or undecodable text refuses the file. The last tests write generated
 * families as GEDCOM and expect their births and marriages back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>

#include "application/genealogy/story_mapping.hpp"
#include "application/projects/imported_story.hpp"
#include "application/projects/json_text.hpp"
#include "application/projects/project_service.hpp"
#include "domain/validation/project_validator.hpp"
#include "gedcom_of_story.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "infrastructure/genealogy/gedcom_reader.hpp"
#include "infrastructure/genealogy/genealogy_text.hpp"
#include "infrastructure/genealogy/gramps_reader.hpp"
#include "infrastructure/persistence/json_project_repository.hpp"
#include "support/family_generator.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// A small family in GEDCOM 5.5.1: names with and without parts, a christening for a missing birth, a
// burial for a missing death, a continued name, a marriage with engagement and divorce.
const std::string FAMILY_GED =
    "0 HEAD\r\n"
    "1 GEDC\r\n"
    "2 VERS 5.5.1\r\n"
    "1 CHAR UTF-8\r\n"
    "0 @I1@ INDI\r\n"
    "1 NAME Иван Петрович /Петров/\r\n"
    "1 SEX M\r\n"
    "1 BIRT\r\n"
    "2 DATE 12 MAR 1850\r\n"
    "1 DEAT\r\n"
    "2 DATE ABT 1920\r\n"
    "1 FAMS @F1@\r\n"
    "0 @I2@ INDI\r\n"
    "1 NAME Mary /Smith/\r\n"
    "2 GIVN Мария\r\n"
    "2 SURN Смирнова\r\n"
    "1 SEX F\r\n"
    "1 CHR\r\n"
    "2 DATE 3 APR 1852\r\n"
    "1 BURI\r\n"
    "2 DATE 1930\r\n"
    "0 @I3@ INDI\r\n"
    "1 NAME Ольга /Пет\r\n"
    "2 CONC рова/\r\n"
    "1 BIRT\r\n"
    "2 DATE @#DJULIAN@ 1 JAN 1880\r\n"
    "1 FAMC @F1@\r\n"
    "0 @I4@ INDI\r\n"
    "1 NAME Безымянная /Дата/\r\n"
    "1 BIRT Y\r\n"
    "0 @F1@ FAM\r\n"
    "1 HUSB @I1@\r\n"
    "1 WIFE @I2@\r\n"
    "1 CHIL @I3@\r\n"
    "1 CHIL @I4@\r\n"
    "1 ENGA\r\n"
    "2 DATE 1874\r\n"
    "1 MARR\r\n"
    "2 DATE 20 MAY 1875\r\n"
    "1 DIV\r\n"
    "2 DATE 1900\r\n"
    "0 TRLR\r\n";

// Changes the first occurrence only and returns the text as it was when there is none, so a case
// has to name text that is really in its sample.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Decodes UTF-8 to code points and writes them as 16-bit units in the byte order asked for. The
// input has to be valid UTF-8, since continuation bytes are read without a check.
std::string utf16(const std::string& utf8, bool big_endian, bool bom) {
    std::string out;
    auto put = [&](unsigned unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    };
    // The mark is written like any other unit, so it comes out as FF FE or FE FF by byte order.
    if (bom) put(0xFEFF);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        int extra = 0;
        // The lead byte tells how many bytes follow, tested from the longest form down. C5 81
        // gives 5 from the lead, then 5 * 64 + 1 = 0x141, the letter Ł.
        if (c >= 0xF0)
            code = c & 0x07, extra = 3;
        else if (c >= 0xE0)
            code = c & 0x0F, extra = 2;
        else if (c >= 0xC0)
            code = c & 0x1F, extra = 1;
        for (int k = 1; k <= extra; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        // Code points past 16 bits take two units: 0x1F600 less 0x10000 is 0xF600, which splits
        // into D83D and DE00.
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

// For texts that must be readable. A refusal is reported and gives an empty tree, so callers check
// the number of persons before using one.
FamilyTree parsed(const std::string& bytes) {
    const Result<FamilyTree> result = GedcomReader::parse(bytes, "family");
    EXPECT_TRUE(result.ok()) << result.message();
    return result.ok() ? result.value() : FamilyTree{};
}

// Keeps the order of the list, so comparisons also check the order of the children.
std::vector<std::string> keys_of(const std::vector<TreeChild>& children) {
    std::vector<std::string> keys;
    for (const TreeChild& child : children) keys.push_back(child.key);
    return keys;
}

// Looks for a skipped entry with this very line number and a reason containing the text; lines are
// counted from 1.
bool noted(const FamilyTree& tree, int line, const std::string& reason) {
    return std::any_of(tree.skipped.begin(), tree.skipped.end(), [&](const SkippedRecord& s) {
        return s.line == line && s.reason.find(reason) != std::string::npos;
    });
}

TEST(GedcomReader, ReadsPeopleFamiliesAndTheirFacts) {
    const FamilyTree tree = parsed(FAMILY_GED);
    EXPECT_EQ(tree.format, "GEDCOM 5.5.1");
    ASSERT_EQ(tree.persons.size(), 4u);
    ASSERT_EQ(tree.families.size(), 1u);
    const TreePerson& ivan = tree.persons[0];
    EXPECT_EQ(ivan.display_name(), "Иван Петрович Петров");
    EXPECT_EQ(ivan.sex, 'M');
    EXPECT_EQ(ivan.birth->date.first.day, 12);
    EXPECT_EQ(ivan.birth->line, 9);
    EXPECT_EQ(ivan.death->date.modifier, GenealogyDate::Modifier::about);
    EXPECT_EQ(tree.persons[1].display_name(), "Мария Смирнова");  // the name's parts win over its text
    // The christening stays a fact of its own in the tree. Turning it into a birth date is left to
    // the mapping.
    EXPECT_TRUE(tree.persons[1].baptism && !tree.persons[1].birth);
    // A burial without a death record is enough to mark the person as dead.
    EXPECT_TRUE(tree.persons[1].burial && tree.persons[1].died);
    // CONC joins its text with no space between, and the slashes around the surname are looked for
    // after joining: "/Пет" and "рова/" make Петрова.
    EXPECT_EQ(tree.persons[2].display_name(), "Ольга Петрова");
    // Reading notes the calendar and leaves the conversion to resolve_date.
    EXPECT_TRUE(tree.persons[2].birth->date.julian);
    // "BIRT Y" says that a birth took place but gives no date, and the tree holds no birth for it.
    EXPECT_FALSE(tree.persons[3].birth);
    const TreeFamily& family = tree.families[0];
    EXPECT_EQ(family.husband, "@I1@");
    EXPECT_EQ(family.wife, "@I2@");
    EXPECT_EQ(keys_of(family.children), (std::vector<std::string>{"@I3@", "@I4@"}));
    EXPECT_TRUE(family.engagement && family.marriage && family.divorce);
    EXPECT_EQ(tree.persons[2].child_of, std::vector<std::string>{"@F1@"});
}

// Writes one name in each encoding and expects the same text. The ANSEL literal is broken up after
// \xE2 and \xF0 because the e and c that follow are hex digits and would be taken into the escape.
TEST(GedcomReader, EveryEncodingGivesTheSameTree) {
    const std::string ascii_family =
        "0 HEAD\n1 CHAR ASCII\n0 @I1@ INDI\n1 NAME Jose /Garcia/\n1 BIRT\n2 DATE 1900\n0 TRLR\n";
    // ANSEL writes the accent before its letter: E2 is the acute accent, F0 the cedilla.
    const std::string ansel_family =
        "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Jos\xE2"
        "e /Gar\xF0"
        "cia \xA1\xB1"
        "x/\n"
        "1 BIRT\n2 DATE 1900\n0 TRLR\n";
    // Declares no character set, so for UTF-16 without a mark the byte order has to be found from
    // the bytes themselves.
    const std::string utf8_family =
        "0 HEAD\n0 @I1@ INDI\n1 NAME Jos\xC3\xA9 /Gar\xC3\xA7ia \xC5\x81\xC5\x82x/\n"
        "1 BIRT\n2 DATE 1900\n0 TRLR\n";
    // The letters are expected in composed form: ANSEL's accent and letter become the single code
    // point é, not e with a combining mark.
    const std::string expected = "Jos\xC3\xA9 Gar\xC3\xA7ia \xC5\x81\xC5\x82x";
    const std::pair<std::string, std::string> files[] = {
        {"utf-8", utf8_family},
        {"utf-8 with mark", "\xEF\xBB\xBF" + utf8_family},
        {"utf-16le with mark", utf16(utf8_family, false, true)},
        {"utf-16be with mark", utf16(utf8_family, true, true)},
        {"utf-16le without mark", utf16(utf8_family, false, false)},
        {"utf-16be without mark", utf16(utf8_family, true, false)},
        {"ansel", ansel_family},
    };
    for (const auto& [name, bytes] : files) {
        const FamilyTree tree = parsed(bytes);
        ASSERT_EQ(tree.persons.size(), 1u) << name;
        EXPECT_EQ(tree.persons[0].display_name(), expected) << name;
    }
    EXPECT_EQ(parsed(ascii_family).persons[0].display_name(), "Jose Garcia");
    // A mark with no letter after it (before the line end) stays as a combining mark.
    const FamilyTree dangling = parsed("0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME Ab\xE8\n0 TRLR\n");
    // ANSEL's E8 becomes U+0308, written CC 88 in UTF-8, and must not join the line break or the
    // next line.
    EXPECT_EQ(dangling.persons[0].full_name, "Ab\xCC\x88");
}

TEST(GedcomReader, ReadsVersionSeven) {
    const FamilyTree tree = parsed(
        "0 HEAD\n1 GEDC\n2 VERS 7.0\n0 @I1@ INDI\n1 NAME Anna /Berg/\n1 BIRT\n2 DATE JULIAN 1 JAN 1700\n"
        "0 @F1@ FAM\n1 HUSB @VOID@\n1 WIFE @I1@\n0 TRLR\n");
    EXPECT_EQ(tree.format, "GEDCOM 7.0");
    ASSERT_EQ(tree.persons.size(), 1u);
    // Version 7.0 names the calendar with a plain word. In January 1700 the Julian calendar was 10
    // days behind, so 1 January becomes the 11th.
    EXPECT_EQ(resolve_date(tree.persons[0].birth->date).iso, "1700-01-11");
    // @VOID@ is a link to nobody, so the slot stays empty and no person is made for it.
    EXPECT_TRUE(tree.families[0].husband.empty());
}

TEST(GedcomReader, OnlyFilesThatAreNotGedcomOrCannotBeDecodedAreRefused) {
    const std::string good = "0 HEAD\n0 @I1@ INDI\n1 NAME A /B/\n1 BIRT\n2 DATE 1900\n0 TRLR\n";
    std::string garbage(1 << 20, '\0');
    // Mixes the index by multiplication, which gives noise that is the same on each run.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::pair<std::string, std::string> cases[] = {
        {replaced(good, "0 HEAD\n", "0 HEAD\n1 CHAR KLINGON-8\n"),
         "Кодировка файла «KLINGON-8» не поддерживается"},
        {replaced(replaced(good, "0 HEAD\n", "0 HEAD\n1 CHAR ANSEL\n"), "A /B/", "\xD5"),
         "Строка 4: байт, которого нет"},
        // 0xFF lies past the end of the ANSEL table.
        {replaced(replaced(good, "0 HEAD\n", "0 HEAD\n1 CHAR ANSEL\n"), "A /B/", "A\xFF"),
         "Строка 4: байт, которого нет"},
        // Windows-1252 has no letter at 0x81.
        {replaced(replaced(good, "0 HEAD\n", "0 HEAD\n1 CHAR ANSI\n"), "A /B/", "\x81"),
         "Строка 4: байт, которого нет в кодировке WINDOWS-1252"},
        {utf16(good, false, true) + "x", "UTF-16"},
        {garbage, "Это не файл GEDCOM"},
        {"", "Это не файл GEDCOM"},
        {"1 HEAD\n0 TRLR\n", "Это не файл GEDCOM"},
    };
    for (const auto& [bytes, message] : cases) {
        const Result<FamilyTree> result = GedcomReader::parse(bytes, "bad");
        ASSERT_FALSE(result.ok()) << message;
        // Undecodable text and files of another kind share one code; the message tells them apart.
        EXPECT_EQ(result.code(), "invalid_genealogy");
        EXPECT_NE(result.message().find(message), std::string::npos) << result.message();
    }
}

TEST(GedcomReader, AMalformedLineLeavesOutItsRecordOrSubstructureAndTheRestIsRead) {
    const std::string good =
        "0 HEAD\n0 @I1@ INDI\n1 NAME A /B/\n1 BIRT\n2 DATE 1900\n1 DEAT\n2 DATE 1950\n"
        "0 @I2@ INDI\n1 NAME C /D/\n0 TRLR\n";
    struct Case {
        std::string bytes;
        int line;
        std::string reason;
        std::size_t persons;
        bool birth;  // whether A B keeps a birth
        bool death;
    };
    const Case cases[] = {
        {replaced(good, "2 DATE 1900", "3 DATE 1900"), 5, "уровень 3 сразу после уровня 1", 2, false, true},
        {replaced(good, "1 BIRT\n", "1 BIRT\n3 X\n4 Y\n"), 5, "уровень 3", 2, true, true},
        {replaced(good, "1 NAME A /B/", "x NAME A /B/"), 3, "не по формату GEDCOM", 2, true, true},
        {replaced(good, "0 @I1@ INDI", "0 @I1 INDI"), 2,
         "ссылка на запись не закрыта знаком @ — запись пропущена", 1, false, false},
        {replaced(good, "1 BIRT\n", "1 @X BIRT\n"), 4, "ссылка на запись не закрыта", 2, false, true},
        {replaced(good, "1 DEAT\n", "1 DE:AT\n"), 6, "неверный тег строки", 2, true, false},
    };
    for (const Case& c : cases) {
        const FamilyTree tree = parsed(c.bytes);
        EXPECT_TRUE(noted(tree, c.line, c.reason)) << c.reason;
        ASSERT_EQ(tree.persons.size(), c.persons) << c.reason;
        const TreePerson& last = tree.persons.back();
        // Whatever was wrong in the first record, the second must be read whole, as damage ends at
        // the next level 0 line at the latest.
        EXPECT_EQ(last.display_name(), "C D") << c.reason;
        // With one person left the damaged record is gone, and there is no birth or death to
        // check.
        if (c.persons == 2) {
            EXPECT_EQ(tree.persons[0].birth.has_value(), c.birth) << c.reason;
            EXPECT_EQ(tree.persons[0].death.has_value(), c.death) << c.reason;
        }
    }
    // A file cut before its trailer is read as far as it goes, and says so.
    const FamilyTree cut = parsed(good.substr(0, good.size() - 7));
    EXPECT_EQ(cut.persons.size(), 2u);
    ASSERT_EQ(cut.notices.size(), 1u);
    EXPECT_NE(cut.notices[0].find("нет завершающей записи «0 TRLR»"), std::string::npos);
}

TEST(GedcomReader, EightBitCharacterSetsAreReadThroughTheCLibrary) {
    // "Ångström Müller" and "Gar\u00e7ia" in each character set as exporters declare them.
    struct Case {
        std::string charset;
        std::string name;
    };
    // The same letter has other bytes in each set: ü is FC in Windows letters, 81 in the IBM set
    // and 9F in the Macintosh one.
    const Case cases[] = {
        {"ANSI", "\xC5ngstr\xF6m /M\xFCller/"},
        {"IBM WINDOWS", "\xC5ngstr\xF6m /M\xFCller/"},
        {"IBMPC", "\x8Fngstr\x94m /M\x81ller/"},
        {"MACINTOSH", "\x81ngstr\x9Am /M\x9Fller/"},
        {"ISO-8859-1", "\xC5ngstr\xF6m /M\xFCller/"},
        // Declared one way, written in UTF-8: the bytes decide.
        {"ANSI", "\xC3\x85ngstr\xC3\xB6m /M\xC3\xBCller/"},
        // Declared UTF-8, written in Windows letters.
        {"UTF-8", "\xC5ngstr\xF6m /M\xFCller/"},
    };
    for (const Case& c : cases) {
        const FamilyTree tree = parsed("0 HEAD\n1 CHAR " + c.charset + "\n0 @I1@ INDI\n1 NAME " + c.name +
                                       "\n1 BIRT\n2 DATE 1900\n0 TRLR\n");
        ASSERT_EQ(tree.persons.size(), 1u) << c.charset;
        EXPECT_EQ(tree.persons[0].display_name(), "\xC3\x85ngstr\xC3\xB6m M\xC3\xBCller") << c.charset;
    }
    // A lone C5 before a space is Å in Windows letters but incomplete in UTF-8. Under ANSI it
    // agrees with the declaration and needs no notice; under UTF-8 the file is still read, with
    // one.
    EXPECT_EQ(parsed("0 HEAD\n1 CHAR ANSI\n0 @I1@ INDI\n1 NAME \xC5 /B/\n0 TRLR\n").notices.size(), 0u);
    EXPECT_EQ(parsed("0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME \xC5 /B/\n0 TRLR\n").notices.size(), 1u);
}

TEST(GedcomReader, LinksWrittenOnlyOnThePersonCompleteTheFamily) {
    const FamilyTree tree = parsed(
        "0 HEAD\n0 @I1@ INDI\n1 FAMS @F1@\n1 SEX F\n0 @I2@ INDI\n1 FAMS @F1@\n0 @I3@ INDI\n1 FAMC @F1@\n"
        "1 FAMC @F9@\n0 @F1@ FAM\n1 CHIL @I3@\n0 TRLR\n");
    ASSERT_EQ(tree.families.size(), 1u);
    // FAMS does not say which partner a person is. Sex F makes @I1@ the wife, although SEX comes
    // after FAMS in her record, and @I2@, whose sex is not given, gets the slot left over.
    EXPECT_EQ(tree.families[0].wife, "@I1@");
    EXPECT_EQ(tree.families[0].husband, "@I2@");
    // Family and child both state this link, and it must count once.
    EXPECT_EQ(keys_of(tree.families[0].children), std::vector<std::string>{"@I3@"});
    EXPECT_EQ(tree.persons[1].spouse_in, std::vector<std::string>{"@F1@"});
}

TEST(GedcomReader, OddRecordsAreSkippedWithAReason) {
    const FamilyTree tree = parsed(
        "0 HEAD\n0 INDI\n1 NAME No /Ref/\n0 @I1@ INDI\n1 NAME A /B/\n0 @I1@ INDI\n1 NAME Twice /B/\n"
        "0 @F1@ FAM\n1 HUSB I1\n0 TRLR\n0 @I9@ INDI\n");
    // The first record has no reference, the second @I1@ is a repeat of which the first is kept,
    // and @I9@ stands after the trailer. One person remains.
    ASSERT_EQ(tree.persons.size(), 1u);
    EXPECT_EQ(tree.persons[0].display_name(), "A B");
    // "I1" without its @ signs is plain text, not a link, although a person of that name exists.
    EXPECT_TRUE(tree.families[0].husband.empty());
    ASSERT_EQ(tree.skipped.size(), 3u);
    EXPECT_EQ(tree.skipped[0].line, 2);
    EXPECT_NE(tree.skipped[1].reason.find("второй раз"), std::string::npos);
    EXPECT_NE(tree.skipped[2].reason.find("не по формату"), std::string::npos);
}

// Gramps XML with every date element and attribute the reader knows.
const std::string FAMILY_GRAMPS = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE database PUBLIC "-//Gramps//DTD Gramps XML 1.7.1//EN" "http://gramps-project.org/xml/1.7.1/grampsxml.dtd">
<database xmlns="http://gramps-project.org/xml/1.7.1/">
  <header><created date="2024-01-01" version="5.2.0"/></header>
  <events>
    <event handle="_e1" id="E0001"><type>Birth</type><dateval val="1850-03-12"/></event>
    <event handle="_e2" id="E0002"><type>Death</type><dateval val="1920" type="about"/></event>
    <event handle="_e3" id="E0003"><type>Birth</type><dateval val="1852-04" quality="estimated"/></event>
    <event handle="_e4" id="E0004"><type>Burial</type><daterange start="1930" stop="1932"/></event>
    <event handle="_e5" id="E0005"><type>Birth</type><dateval val="1880-01-01" cformat="Julian"/></event>
    <event handle="_e6" id="E0006"><type>Birth</type><dateval val="5600-01-01" cformat="Hebrew"/></event>
    <event handle="_e7" id="E0007"><type>Marriage</type><dateval val="1875-05-20"/></event>
    <event handle="_e8" id="E0008"><type>Engagement</type><dateval val="1875" type="before"/></event>
    <event handle="_e9" id="E0009"><type>Divorce</type><datespan start="1899" stop="1901"/></event>
    <event handle="_e10" id="E0010"><type>Christening</type><datestr val="весной"/></event>
  </events>
  <people>
    <person handle="_p1" id="I0001">
      <gender>M</gender>
      <name type="Birth Name"><first>Иван</first><surname>Петров</surname></name>
      <name alt="1" type="Also Known As"><first>Ваня</first></name>
      <eventref hlink="_e1" role="Primary"/><eventref hlink="_e2" role="Primary"/>
      <parentin hlink="_f1"/>
    </person>
    <person handle="_p2" id="I0002">
      <gender>F</gender>
      <name><first>Мария</first><surname>Смирнова</surname></name>
      <eventref hlink="_e3"/><eventref hlink="_e4" role="Primary"/><eventref hlink="_e1" role="Witness"/>
    </person>
    <person handle="_p3" id="I0003">
      <gender>F</gender><name><first>Ольга</first><surname>Петрова</surname></name>
      <eventref hlink="_e5" role="Primary"/><childof hlink="_f1"/>
    </person>
    <person handle="_p4" id="I0004">
      <name><first>Давид</first></name><eventref hlink="_e6" role="Primary"/><eventref hlink="_e10"/>
    </person>
  </people>
  <families>
    <family handle="_f1" id="F0001">
      <rel type="Married"/><father hlink="_p1"/><mother hlink="_p2"/>
      <eventref hlink="_e7" role="Family"/><eventref hlink="_e8" role="Family"/><eventref hlink="_e9" role="Family"/>
      <childref hlink="_p3"/><childref hlink="_p4"/>
    </family>
  </families>
</database>
)";

// A failed ASSERT leaves this helper but not the test that called it. The file is complete only
// after gzclose, which flushes the data and writes the trailer.
void write_gzip(const fs::path& path, const std::string& text) {
    gzFile file = gzopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
}

TEST(GrampsReader, ReadsCompressedAndPlainFilesAlike) {
    test::TempDir temp;
    write_gzip(temp / "family.gramps", FAMILY_GRAMPS);
    test::write_bytes(temp / "plain.gramps", FAMILY_GRAMPS);
    // Both names lead to the same checks, so compression has to be noticed from the content: the
    // two files share their extension.
    for (const char* name : {"family.gramps", "plain.gramps"}) {
        const Result<FamilyTree> result = read_family_file(temp / name);
        ASSERT_TRUE(result.ok()) << result.message();
        const FamilyTree& tree = result.value();
        EXPECT_EQ(tree.format, "Gramps XML");
        ASSERT_EQ(tree.persons.size(), 4u);
        // The second name is marked as an alternative and must not replace the first.
        EXPECT_EQ(tree.persons[0].display_name(), "Иван Петров");
        // The label shown to people is the id attribute, while links between records use the
        // handle, as in "_p1" below.
        EXPECT_EQ(tree.persons[0].label, "I0001");
        EXPECT_EQ(resolve_date(tree.persons[0].birth->date).iso, "1850-03-12");
        EXPECT_EQ(tree.persons[0].death->date.modifier, GenealogyDate::Modifier::about);
        EXPECT_TRUE(tree.persons[1].birth->date.estimated);
        // With no day given the 15th stands for the month. Her link to the event _e1 as a witness
        // must not make Иван's birth hers.
        EXPECT_EQ(resolve_date(tree.persons[1].birth->date).iso, "1852-04-15");
        // A range is resolved to its middle: from 1 January 1930 to 31 December 1932 that is 2
        // July 1931.
        EXPECT_EQ(resolve_date(tree.persons[1].burial->date).iso, "1931-07-02");
        // In 1880 the Julian calendar was 12 days behind, so 1 January becomes the 13th.
        EXPECT_EQ(resolve_date(tree.persons[2].birth->date).iso, "1880-01-13");
        // A date in an unsupported calendar or in words keeps its event and carries a reason
        // instead of a day, so the person is not lost.
        EXPECT_NE(tree.persons[3].birth->date.refusal.find("календарь"), std::string::npos);
        EXPECT_NE(tree.persons[3].baptism->date.refusal.find("словами"), std::string::npos);
        const TreeFamily& family = tree.families[0];
        EXPECT_EQ(family.husband, "_p1");
        EXPECT_EQ(keys_of(family.children), (std::vector<std::string>{"_p3", "_p4"}));
        // "Before 1875" resolves to the last day ahead of that year.
        EXPECT_EQ(resolve_date(family.engagement->date).iso, "1874-12-31");
        EXPECT_EQ(family.divorce->date.modifier, GenealogyDate::Modifier::from_to);
    }
}

TEST(GrampsReader, MalformedFilesAreRefusedWithTheirLine) {
    test::TempDir temp;
    // A million open elements: a reader that calls itself for each level could run out of stack
    // before it reached an end. The limit of 64 has to stop it early.
    const std::string deep = "<database>" + [] {
        std::string s;
        s.reserve(3'000'000);
        for (int i = 0; i < 1'000'000; ++i) s += "<a>";
        return s;
    }();
    const std::pair<std::string, std::string> cases[] = {
        {FAMILY_GRAMPS.substr(0, FAMILY_GRAMPS.size() / 2), "Файл обрывается"},
        {replaced(FAMILY_GRAMPS, "</person>", "</persn>"), "Строка 24: разметка XML нарушена"},
        {deep, "Строка 1: элементы вложены глубже 64"},
        {"<html><body/></html>", "это не файл Gramps XML"},
        {"\x01\x02garbage\xFF", "Это не файл Gramps XML"},
        {"<!DOCTYPE database [<!ENTITY a \"aaaa\">]><database>&a;</database>", "XML-сущности"},
    };
    int n = 0;
    for (const auto& [bytes, message] : cases) {
        const fs::path path = temp / ("bad" + std::to_string(n++) + ".gramps");
        test::write_bytes(path, bytes);
        const Result<FamilyTree> result = read_family_file(path);
        ASSERT_FALSE(result.ok()) << message;
        EXPECT_EQ(result.code(), "invalid_genealogy");
        EXPECT_NE(result.message().find(message), std::string::npos) << result.message();
    }
    // Broken compressed data.
    std::string broken;
    {
        write_gzip(temp / "whole.gramps", FAMILY_GRAMPS);
        broken = test::read_bytes(temp / "whole.gramps");
        // Cuts the stream in half and flips bits in every seventh byte from the 20th on. The gzip
        // header stays intact, so the file is still taken for compressed data and fails while
        // inflating.
        broken.resize(broken.size() / 2);
        for (std::size_t i = 20; i < broken.size(); i += 7) broken[i] = static_cast<char>(broken[i] ^ 0x5A);
    }
    test::write_bytes(temp / "broken.gramps", broken);
    EXPECT_FALSE(read_family_file(temp / "broken.gramps").ok());
}

TEST(FamilyFileReader, ChoosesTheReaderByNameOrContent) {
    test::TempDir temp;
    // Neither .txt nor .xml names a format here, so the content has to decide.
    test::write_bytes(temp / "family.txt", FAMILY_GED);
    test::write_bytes(temp / "family.xml", FAMILY_GRAMPS);
    test::write_bytes(temp / "notes.txt", "just some notes");
    EXPECT_EQ(read_family_file(temp / "family.txt")->persons.size(), 4u);
    EXPECT_EQ(read_family_file(temp / "family.xml")->format, "Gramps XML");
    const Result<FamilyTree> other = read_family_file(temp / "notes.txt");
    EXPECT_FALSE(other.ok());
    EXPECT_NE(other.message().find("ни на GEDCOM, ни на Gramps XML"), std::string::npos);
    // A file that cannot be opened is a storage error, apart from the code for a file that was
    // read and refused.
    EXPECT_EQ(read_family_file(temp / "missing.ged").code(), "storage_error");
}

TEST(GenealogyImport, AFileBecomesAStoredActiveStoryAndAgainACopy) {
    test::TempDir temp;
    test::write_bytes(temp / "family.ged", FAMILY_GED);
    // Shared with the service, so the test can look at what is on disk without going through it.
    auto store = std::make_shared<JsonProjectRepository>(temp / "projects");
    ProjectService service(store);
    int changes = 0;
    service.add_changed_listener([&] { ++changes; });

    // Reads and maps the file anew each time with the same time stamp, so two imports can be
    // compared in full. It takes the default choice, unlike the last test, which asks for
    // everyone.
    auto import_once = [&] {
        const Result<FamilyTree> read = read_family_file(temp / "family.ged");
        EXPECT_TRUE(read.ok()) << read.message();
        const FamilyTree& tree = read.value();
        const TreeSelection selection(tree);
        const Result<MappedStory> mapped =
            map_tree_to_story(tree, selection.default_choice(), "2026-01-01T00:00:00Z");
        EXPECT_TRUE(mapped.ok()) << mapped.message();
        return mapped.value();
    };
    const MappedStory first = import_once();
    // The one without a birth date comes in with her sister's; the mother with her christening's.
    EXPECT_EQ(first.summary.people, 4);
    // childbirths of Ольга and her sister, acquaintance, marriage, separation
    EXPECT_EQ(first.summary.events, 5);
    // Ольга's birth, given by the Julian calendar.
    EXPECT_EQ(first.summary.converted_dates, 1);
    EXPECT_EQ(first.summary.stand_in_dates, 1);  // the burial
    ASSERT_EQ(first.summary.estimated.size(), 2u);
    EXPECT_EQ(first.summary.estimated[0].record, "Мария Смирнова");
    // The christening's own day serves as the birth date, and the entry is listed as estimated.
    EXPECT_EQ(first.summary.estimated[0].date, "1852-04-03");
    EXPECT_EQ(first.summary.estimated[1].record, "Безымянная Дата");
    EXPECT_EQ(first.summary.estimated[1].rule, "как у старшего брата или сестры");

    const Result<StoredImport> stored = store_imported_story(service, first.project);
    ASSERT_TRUE(stored.ok()) << stored.message();
    EXPECT_FALSE(stored->imported_copy);
    // Storing and activating the story tells the listeners once, not once for each step.
    EXPECT_EQ(changes, 1);
    ASSERT_NE(service.active_project(), nullptr);
    // The active project must be the story that was mapped, unchanged by storing it.
    EXPECT_EQ(project_revision(*service.active_project()), project_revision(first.project));
    // Loads the story back from disk and validates it as an edit would, so an import cannot leave
    // a project that later refuses changes.
    EXPECT_TRUE(
        ProjectValidator::validate_for_edit(store->load_project(first.project.project_id)->project.to_dict())
            .ok());

    const MappedStory again = import_once();
    EXPECT_EQ(again.project.to_dict(), first.project.to_dict());  // same file, same story
    const Result<StoredImport> copy = store_imported_story(service, again.project);
    ASSERT_TRUE(copy.ok());
    // The id of this story is already stored, so the second import gets a new one and becomes
    // active, and the first project stays as it was.
    EXPECT_TRUE(copy->imported_copy);
    EXPECT_NE(service.active_project()->project_id, first.project.project_id);
    EXPECT_EQ(store->list_projects()->size(), 2u);
}

TEST(GenealogyImport, DeepFamiliesComeBackWhole) {
    // Written out and read back, a generated family keeps every person and every birth and marriage;
    // approximate dates (ABT, EST) keep their day.
    for (const auto& [seed, people] : {std::pair{3, 120}, std::pair{11, 400}}) {
        const StoryProject original = generate_family(static_cast<std::uint64_t>(seed), people);
        // The generated story passes through text alone, so whatever the file does not carry, such
        // as the ids of people, cannot help the comparison.
        const Result<FamilyTree> read = GedcomReader::parse(test::gedcom_of(original), "deep");
        ASSERT_TRUE(read.ok()) << read.message();
        TreeChoice everyone;
        everyone.everyone = true;
        const Result<MappedStory> mapped = map_tree_to_story(read.value(), everyone, "2026-01-01T00:00:00Z");
        ASSERT_TRUE(mapped.ok()) << mapped.message();
        const MappedStory& story = mapped.value();
        EXPECT_EQ(story.project.persons.size(), original.persons.size());
        // Ids change on the way, so events are compared by type and date. A multiset keeps
        // repeats: two births on one day must come back as two.
        std::multiset<std::string> before, after;
        for (const StoryEvent& e : original.events)
            if (e.is_childbirth() || e.event_type == "marriage") before.insert(e.event_type + e.event_date);
        for (const StoryEvent& e : story.project.events)
            if (e.is_childbirth() || e.event_type == "marriage") after.insert(e.event_type + e.event_date);
        EXPECT_EQ(after, before) << seed;
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(story.summary.skipped.empty()) << story.summary.skipped.front().reason;
        // gedcom_of writes two dates in ten as ABT or EST, so a count of zero would mean that the
        // modifiers were lost in reading.
        EXPECT_GT(story.summary.approximate_dates, 0);
    }
}

}  // namespace
}  // namespace zorvik

// Family files as programs write them, and as they should never be written: parentage in every form,
// families of more than two partners, character sets that disagree with their declaration, and files
// made to crash, hang or exhaust the reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "application/genealogy/story_mapping.hpp"
#include "infrastructure/genealogy/family_file_reader.hpp"
#include "infrastructure/genealogy/gedcom_reader.hpp"
#include "infrastructure/genealogy/gramps_reader.hpp"
#include "support/temp_dir.hpp"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// A constant time for the mapping, so that results do not depend on the clock.
const std::string NOW = "2026-01-01T00:00:00Z";

// Maps the tree with everyone chosen, so a person missing from the story was dropped by the reader
// or the mapping, not by the choice. A failed mapping is reported and gives an empty story,
// because a function that returns a value cannot use ASSERT.
MappedStory whole(const FamilyTree& tree) {
    TreeChoice everyone;
    everyone.everyone = true;
    Result<MappedStory> mapped = map_tree_to_story(tree, everyone, NOW);
    EXPECT_TRUE(mapped.ok()) << mapped.message();
    return mapped.ok() ? std::move(mapped.value()) : MappedStory{};
}

// An id without a person becomes "?", so a dangling reference shows up as a wrong line in the
// comparison.
std::string name_of(const StoryProject& story, const std::string& id) {
    const Person* person = story.find_person(id);
    return person ? person->name : "?";
}

// The story in words, independent of ids: "childbirth 1850-03-01: Отец+Мать>Сын" and the like.
std::multiset<std::string> told(const StoryProject& story) {
    // A multiset sorts the lines, which hides the order of records, but keeps repeats, so an event
    // told twice still differs from one told once.
    std::multiset<std::string> lines;
    for (const Person& p : story.persons)
        lines.insert("person " + p.name + " " + p.birth_date + " " + p.death_date.value_or("-"));
    for (const StoryEvent& e : story.events) {
        std::string line = e.event_type + " " + e.event_date + ":";
        // Childbirth lines keep the order of the roles, parent_1 before parent_2, and skip an
        // empty role. A single mother gives "childbirth 1850-07-01: Мать > Сын".
        if (e.is_childbirth()) {
            for (const char* role : {"parent_1", "parent_2"})
                if (!e.role(role).empty()) line += " " + name_of(story, e.role(role));
            line += " > " + name_of(story, e.role("child"));
        } else {
            // In other events the order of the participants carries no meaning here, so names are
            // sorted: a marriage of Вера and Анна reads "Анна А Вера В" either way.
            std::vector<std::string> names;
            for (const std::string& id : e.participants) names.push_back(name_of(story, id));
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) line += " " + n;
        }
        lines.insert(line);
    }
    return lines;
}

// Puts a header and trailer around the records in the order given. Each record must end with a
// line break, or it would run into the next one.
std::string gedcom(const std::vector<std::string>& records) {
    std::string out = "0 HEAD\n1 CHAR UTF-8\n";
    for (const std::string& r : records) out += r;
    return out + "0 TRLR\n";
}

// The people carry no FAMS links, so the partners of a family are known from its FAM record alone.
const std::string FATHER = "0 @I1@ INDI\n1 NAME Отец /Родной/\n1 SEX M\n1 BIRT\n2 DATE 1820\n";
const std::string MOTHER = "0 @I2@ INDI\n1 NAME Мать /Родная/\n1 SEX F\n1 BIRT\n2 DATE 1822\n";
// Both adoptive parents have surnames starting with "Приёмн", the text searched for later to catch
// one of them in a childbirth.
const std::string STEPFATHER = "0 @I4@ INDI\n1 NAME Отчим /Приёмный/\n1 SEX M\n1 BIRT\n2 DATE 1815\n";
const std::string STEPMOTHER = "0 @I5@ INDI\n1 NAME Мачеха /Приёмная/\n1 SEX F\n1 BIRT\n2 DATE 1818\n";
const std::string BIRTH_FAMILY = "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n";

TEST(FamilyFiles, OnlyABirthParentageMakesAChildbirthWhateverTheOrderOfTheRecords) {
    struct Case {
        std::string what;
        std::string child;         // the child's record
        std::string other_family;  // the adoptive (or foster, step) family
        std::string relation;      // the words the summary lists it with
    };
    // Ends inside the person's record, so a case can append further level 1 lines to the same
    // child.
    const std::string child = "0 @I3@ INDI\n1 NAME Сын /Родной/\n1 BIRT\n2 DATE 1850\n1 FAMC @F1@\n";
    // Lists the child without saying how it belongs there. The relation comes from the child's own
    // record, or from lines under CHIL in the last case.
    const std::string other = "0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n1 CHIL @I3@\n";
    const Case cases[] = {
        {"PEDI", child + "1 FAMC @F2@\n2 PEDI adopted\n", other, "усыновлён(а)"},
        {"PEDI 7.0", child + "1 FAMC @F2@\n2 PEDI FOSTER\n", other, "взят(а) на воспитание"},
        {"adoption event", child + "1 ADOP\n2 FAMC @F2@\n3 ADOP BOTH\n", other, "усыновлён(а)"},
        {"relations under CHIL", child,
         "0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n1 CHIL @I3@\n2 _FREL Step\n2 _MREL Step\n",
         "приёмный(ая) ребёнок супруга"},
    };
    for (const Case& c : cases) {
        const std::string in_order =
            gedcom({FATHER, MOTHER, STEPFATHER, STEPMOTHER, c.child, BIRTH_FAMILY, c.other_family});
        // The adoptive family first: the birth must not follow it.
        const std::string swapped =
            gedcom({c.other_family, STEPMOTHER, c.child, STEPFATHER, MOTHER, FATHER, BIRTH_FAMILY});
        // Holds the story told by the first order of records, to compare the second with.
        std::multiset<std::string> first;
        for (const std::string& bytes : {in_order, swapped}) {
            Result<FamilyTree> read = GedcomReader::parse(bytes, "family");
            ASSERT_TRUE(read.ok()) << c.what << ": " << read.message();
            const MappedStory story = whole(read.value());
            const std::multiset<std::string> lines = told(story.project);
            // A date with the year alone is placed in the middle of that year, so 1850 becomes
            // 1850-07-01.
            EXPECT_EQ(lines.count("childbirth 1850-07-01: Отец Родной Мать Родная > Сын Родной"), 1u)
                << c.what;
            for (const std::string& line : lines) {
                if (line.rfind("childbirth", 0) == 0) {
                    EXPECT_EQ(line.find("Приёмн"), std::string::npos) << c.what << ": " << line;
                }
            }
            // One entry for each adoptive parent; the Gramps case below, where the father alone is
            // adoptive, has a single entry.
            ASSERT_EQ(story.summary.relations.size(), 2u) << c.what;
            EXPECT_EQ(story.summary.relations[0].record, "Сын Родной");
            // The bracket after the relation opens the parent's name, as in "усыновлён(а) (Отец)".
            EXPECT_NE(story.summary.relations[0].reason.find(c.relation + " ("), std::string::npos)
                << story.summary.relations[0].reason;
            EXPECT_NE(story.summary.relations[0].reason.find("показан(а) без рождения в этой семье"),
                      std::string::npos);
            if (first.empty())
                first = lines;
            else
                EXPECT_EQ(lines, first) << c.what;  // the same story whatever the order
        }
    }
    // Two birth families (a file's contradiction) give the same choice in either order: the smaller key.
    const std::string twice = "0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n1 CHIL @I3@\n";
    // Has no FAMC link, so both families claim the child on equal terms and the key decides: @F1@
    // comes before @F2@.
    const std::string kid = "0 @I3@ INDI\n1 NAME Сын /Родной/\n1 BIRT\n2 DATE 1850\n";
    for (const std::string& bytes :
         {gedcom({FATHER, MOTHER, STEPFATHER, STEPMOTHER, kid, BIRTH_FAMILY, twice}),
          gedcom({twice, STEPFATHER, STEPMOTHER, kid, BIRTH_FAMILY, MOTHER, FATHER})}) {
        const MappedStory story = whole(GedcomReader::parse(bytes, "family").value());
        EXPECT_EQ(told(story.project).count("childbirth 1850-07-01: Отец Родной Мать Родная > Сын Родной"),
                  1u);
    }
    // Gramps tells each parent's relation on the child's reference.
    const std::string gramps =
        R"(<?xml version="1.0" encoding="UTF-8"?><database><events>
<event handle="_b1"><type>Birth</type><dateval val="1820"/></event>
<event handle="_b2"><type>Birth</type><dateval val="1822"/></event>
<event handle="_b3"><type>Birth</type><dateval val="1850"/></event></events><people>
<person handle="_p1"><gender>M</gender><name><first>Отец</first></name><eventref hlink="_b1"/></person>
<person handle="_p2"><gender>F</gender><name><first>Мать</first></name><eventref hlink="_b2"/></person>
<person handle="_p3"><name><first>Сын</first></name><eventref hlink="_b3"/></person></people><families>
<family handle="_f1"><father hlink="_p1"/><mother hlink="_p2"/><childref hlink="_p3" frel="Adopted"/></family>
</families></database>)";
    const MappedStory story = whole(GrampsReader::parse(gramps, "family").value());
    // The father's link is marked as adopted, and the mother's has no mark and so counts as birth.
    // The childbirth therefore names the mother alone, while the father moves to the relations.
    EXPECT_EQ(told(story.project).count("childbirth 1850-07-01: Мать > Сын"), 1u);
    ASSERT_EQ(story.summary.relations.size(), 1u);
    EXPECT_NE(story.summary.relations[0].reason.find("усыновлён(а) (Отец)"), std::string::npos);
}

TEST(FamilyFiles, EveryPartnerOfAFamilyRecordIsKept) {
    const std::string a = "0 @I1@ INDI\n1 NAME Анна /А/\n1 SEX F\n1 BIRT\n2 DATE 1900\n";
    const std::string b = "0 @I2@ INDI\n1 NAME Борис /Б/\n1 SEX M\n1 BIRT\n2 DATE 1899\n";
    const std::string c = "0 @I3@ INDI\n1 NAME Вера /В/\n1 SEX F\n1 BIRT\n2 DATE 1901\n";
    const std::string d = "0 @I4@ INDI\n1 NAME Глеб /Г/\n1 SEX M\n1 BIRT\n2 DATE 1898\n";
    const std::string kid = "0 @I5@ INDI\n1 NAME Дитя /Д/\n1 BIRT\n2 DATE 1925\n";
    // Two wives and no husband: a couple, parents of the child, married.
    const FamilyTree two_wives =
        GedcomReader::parse(
            gedcom({a, c, kid, "0 @F1@ FAM\n1 WIFE @I1@\n1 WIFE @I3@\n1 CHIL @I5@\n1 MARR\n2 DATE 1924\n"}),
            "f")
            .value();
    // With no HUSB line the second wife takes the free husband slot, so neither partner is lost.
    // The slot also sets the order in the childbirth below, where Вера comes before Анна.
    EXPECT_EQ(two_wives.families[0].husband, "@I3@");
    EXPECT_EQ(two_wives.families[0].wife, "@I1@");
    std::multiset<std::string> lines = told(whole(two_wives).project);
    EXPECT_EQ(lines.count("childbirth 1925-07-01: Вера В Анна А > Дитя Д"), 1u);
    EXPECT_EQ(lines.count("marriage 1924-07-01: Анна А Вера В"), 1u);
    // Two husbands and a wife: the first husband and the wife are the couple; the second husband comes in
    // too and is listed with the reason the story cannot tie him to the family.
    const FamilyTree three =
        GedcomReader::parse(
            gedcom({a, b, d, kid, "0 @F1@ FAM\n1 HUSB @I2@\n1 HUSB @I4@\n1 WIFE @I1@\n1 CHIL @I5@\n"}), "f")
            .value();
    // A family has two partner slots; a further partner is kept here by key.
    EXPECT_EQ(three.families[0].other_partners, std::vector<std::string>{"@I4@"});
    // Глеб is the third record, hence index 2. His record has no FAMS line, so this link was
    // filled in from the family's HUSB line.
    EXPECT_EQ(three.persons[2].spouse_in, std::vector<std::string>{"@F1@"});
    const MappedStory story = whole(three);
    // Two husbands, the wife and the child: the extra partner is a person of the story even though
    // no event ties him to the family.
    EXPECT_EQ(story.project.persons.size(), 4u);
    EXPECT_EQ(told(story.project).count("childbirth 1925-07-01: Борис Б Анна А > Дитя Д"), 1u);
    EXPECT_TRUE(
        std::any_of(story.summary.skipped.begin(), story.summary.skipped.end(), [](const SkippedRecord& s) {
            return s.record == "Глеб Г" && s.reason.find("третий партнёр") != std::string::npos;
        }));
}

TEST(FamilyFiles, AGrampsFileIsReadByItsBytesWhenItsDeclarationDisagrees) {
    const std::string body =
        "<database><people><person "
        "handle=\"_p1\"><name><first>NAME</first></name></person></people></database>";
    // Builds a file whose declaration and name bytes can be chosen apart. The capital NAME occurs
    // once, in the body, so the replacement does not touch the lower-case tags.
    auto file = [&](const std::string& declared, const std::string& name) {
        std::string text = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n" + body;
        text.replace(text.find("NAME"), 4, name);
        return text;
    };
    struct Case {
        std::string declared;
        std::string name;
        bool noticed;
    };
    // C3 B6 is ö in UTF-8, and F6 is ö in both Latin-1 and Windows-1252. F6 followed by r is not
    // valid UTF-8, so the bytes themselves show which reading fits.
    const Case cases[] = {
        {"UTF-8", "J\xC3\xB6rg \xC3\x85sa", false},
        {"UTF-8", "J\xF6rg \xC5sa", true},               // Windows letters under a UTF-8 declaration
        {"ISO-8859-1", "J\xC3\xB6rg \xC3\x85sa", true},  // UTF-8 under a Latin-1 declaration
        {"ISO-8859-1", "J\xF6rg \xC5sa", false},
        {"windows-1252", "J\xF6rg \xC5sa", false},
    };
    for (const Case& c : cases) {
        const Result<FamilyTree> read = GrampsReader::parse(file(c.declared, c.name), "f");
        ASSERT_TRUE(read.ok()) << c.declared << ": " << read.message();
        ASSERT_EQ(read->persons.size(), 1u);
        // Each spelling must arrive as the same UTF-8 name, whatever was declared.
        EXPECT_EQ(read->persons[0].given, "J\xC3\xB6rg \xC3\x85sa") << c.declared;
        // A notice is due just when bytes and declaration disagree, so a file that tells the truth
        // reads without one.
        EXPECT_EQ(read->notices.size(), c.noticed ? 1u : 0u) << c.declared;
    }
}

std::string gzipped(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window size of 15 makes zlib write a gzip wrapper instead of its own.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives a size that is enough for the whole input, which lets a single call with
    // Z_FINISH complete the stream.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    // next_in may be a pointer to non-const bytes, but deflate does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer from the upper bound to the bytes really produced; the rest would be stray
    // zeros after the gzip trailer.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A gzip stream of `bytes` times the letter a inside one element, made without holding the text.
std::string gzipped_flood(std::uintmax_t bytes) {
    z_stream z{};
    // Level 1 is the fastest, which matters for hundreds of megabytes; a run of one letter still
    // shrinks to little.
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    std::string chunk(1 << 20, 'a');
    std::string buffer(1 << 16, '\0');
    // Feeds one piece of input and drains the output in steps of 64 KiB. A full buffer means that
    // more may be waiting, so the loop ends when deflate leaves room in it.
    auto pump = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    pump("<database><people><person handle=\"_p\"><name><first>", Z_NO_FLUSH);
    // Adds whole chunks of 1 MiB, so the length is rounded up: a request for 1.5 MiB gives 2 MiB.
    for (std::uintmax_t done = 0; done < bytes; done += chunk.size()) pump(chunk, Z_NO_FLUSH);
    // Z_FINISH flushes what deflate still holds and writes the trailer, so the stream is complete
    // and its size is the one thing wrong with it.
    pump("</first></name></person></people></database>", Z_FINISH);
    deflateEnd(&z);
    return out;
}

TEST(FamilyFiles, HostileFilesAreRefusedOrReadInPartAndNeverCrashHangOrExhaustMemory) {
    using Limits = GenealogyLimits;
    test::TempDir temp;
    std::string many_people = "0 HEAD\n";
    // The loop includes the limit itself and so makes one record too many: ids 0 to 200000 are
    // 200001 people.
    for (std::size_t i = 0; i <= Limits::MAX_PERSONS; ++i)
        many_people += "0 @I" + std::to_string(i) + "@ INDI\n";
    many_people += "0 TRLR\n";
    std::string many_families = "0 HEAD\n";
    for (std::size_t i = 0; i <= Limits::MAX_FAMILIES; ++i)
        many_families += "0 @F" + std::to_string(i) + "@ FAM\n";
    std::string empty_persons = "<database><people>";
    for (std::size_t i = 0; i <= Limits::MAX_PERSONS; ++i)
        empty_persons += "<person handle=\"_" + std::to_string(i) + "\"/>";
    empty_persons += "</people></database>";
    // The comment is 1 MiB longer than the longest token allowed and has no end, so the reader
    // cannot wait for the closing mark while its buffer grows.
    const std::string open_comment =
        "<?xml version=\"1.0\"?><database><!--" + std::string(Limits::MAX_TOKEN_BYTES + (1 << 20), 'x');

    struct Refused {
        std::string what;
        std::string name;
        std::string bytes;
        std::string message;
    };
    // The gzip rows are small on disk and large once inflated, so a check of the file size alone
    // would let them through.
    const Refused refused[] = {
        {"people over the limit", "people.ged", many_people, "больше 200000 человек"},
        {"families over the limit", "families.ged", many_families, "больше 200000 семей"},
        {"a gzip of empty persons", "empty.gramps", gzipped(empty_persons), "людей в файле больше 200000"},
        {"a gzip inflating past the limit", "flood.gramps",
         gzipped_flood(Limits::MAX_INFLATED_BYTES + (1 << 20)), "Распакованный файл больше 256 МБ"},
        {"an XML comment that never ends", "comment.gramps", open_comment, "не закончен"},
        {"ANSEL byte 0xFF", "ansel.ged", "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 NAME \xFF\n0 TRLR\n",
         "байт, которого нет в кодировке ANSEL"},
    };
    for (const Refused& c : refused) {
        // These go through a real file, which covers the choice of reader by name and the
        // inflating as well as the parsing.
        test::write_bytes(temp / c.name, c.bytes);
        const Result<FamilyTree> read = read_family_file(temp / c.name);
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_NE(read.message().find(c.message), std::string::npos) << c.what << ": " << read.message();
    }

    // A FIFO named like a family file is refused at once instead of waiting for a writer.
    ASSERT_EQ(mkfifo((temp / "pipe.ged").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((temp / "pipe.gramps").c_str(), 0600), 0);
    for (const char* name : {"pipe.ged", "pipe.gramps", "pipe"}) {
        const fs::path path = temp / name;
        if (!fs::exists(path)) continue;
        // Opening a FIFO for reading normally blocks until something opens it for writing, so the
        // kind of file has to be checked before it is opened. A reader that missed this would hang
        // the test here.
        const Result<FamilyTree> read = read_family_file(path);
        EXPECT_EQ(read.code(), "storage_error") << name;
        EXPECT_NE(read.message().find("не обычный файл"), std::string::npos) << name;
    }
    fs::create_directory(temp / "folder.ged");
    // A folder can bear the name of a family file too and gets the same code as the FIFO.
    EXPECT_EQ(read_family_file(temp / "folder.ged").code(), "storage_error");

    // Read in part: a date of separators alone, a family of 300 000 children (kept to the limit, listed,
    // and checked for repeats in linear time), names that are blank or control characters.
    std::string crowd =
        "0 HEAD\n0 @I0@ INDI\n1 NAME Мать /М/\n1 SEX F\n1 BIRT\n2 DATE , \n0 @F1@ FAM\n1 WIFE @I0@\n";
    // The children numbered from 4 upwards have no record of their own; they load the family's
    // list without adding people.
    for (int i = 1; i <= 300'000; ++i) crowd += "1 CHIL @I" + std::to_string(i) + "@\n";
    // Repeats @I1@ after 300000 entries, so finding a repeat by scanning the list for each child
    // would take time quadratic in its length.
    crowd +=
        "1 CHIL @I1@\n0 @I1@ INDI\n1 NAME \x01\x02\n1 BIRT\n2 DATE 1900\n0 @I2@ INDI\n1 NAME  /  /\n1 "
        "BIRT\n2 DATE 1901\n"
        "0 @I3@ INDI\n1 NAME Ок /К/\n1 BIRT\n2 DATE 1902\n0 TRLR\n";
    const Result<FamilyTree> read = GedcomReader::parse(crowd, "crowd");
    ASSERT_TRUE(read.ok()) << read.message();
    // The list is cut to the limit, and the rest of the file is still read.
    EXPECT_EQ(read->families[0].children.size(), Limits::MAX_CHILDREN);
    EXPECT_TRUE(std::any_of(read->skipped.begin(), read->skipped.end(), [](const SkippedRecord& s) {
        return s.record == "@F1@" && s.reason.find("больше 1000 детей") != std::string::npos;
    }));
    // The birth itself is kept with the reason its date was refused, so the person can still be
    // given an estimated date.
    EXPECT_NE(read->persons[0].birth->date.refusal, "");
    const MappedStory story = whole(read.value());
    EXPECT_EQ(story.project.persons.size(), 2u);  // the mother (estimated from her child) and Ок К
    const auto& out = story.summary.left_out;
    // A person without a usable name is listed by the reference from the file, as there is no name
    // to show.
    for (const char* label : {"@I1@", "@I2@"})
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const SkippedRecord& s) {
            return s.record == label && s.reason.find("имя пустое") != std::string::npos;
        })) << label;
}

}  // namespace
}  // namespace zorvik

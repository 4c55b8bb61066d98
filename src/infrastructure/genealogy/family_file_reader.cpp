/*
 * Chooses the GEDCOM or the Gramps reader for a path and returns that reader's result unchanged. A
 * known extension settles the matter without looking inside; otherwise up to 256 leading bytes are
 * examined. The chosen reader gets the path and not the already opened file.
 */
#include "infrastructure/genealogy/family_file_reader.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "infrastructure/genealogy/gedcom_reader.hpp"
#include "infrastructure/genealogy/gramps_reader.hpp"
#include "infrastructure/genealogy/regular_file.hpp"

namespace zorvik {

Result<FamilyTree> read_family_file(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The `unsigned char` parameter matters: `std::tolower` is undefined for negative values,
    // which bytes of non-Latin names can be. It makes ".GED" match ".ged".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".ged") return GedcomReader::read_file(path);
    if (extension == ".gramps") return GrampsReader::read_file(path);
    Result<RegularFile> opened = RegularFile::open(path);
    if (!opened) return Result<FamilyTree>(opened.error());
    std::string head(256, '\0');
    const long got = opened->read(head.data(), head.size());
    // A failed read and an empty file both leave an empty head, which matches no format and ends
    // in the refusal at the bottom.
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (GedcomReader::looks_like_gedcom(head)) return GedcomReader::read_file(path);
    // 1F 8B opens every gzip stream; compressed content is taken to be Gramps XML and left for its
    // reader to judge.
    const bool gzip = head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1F &&
                      static_cast<unsigned char>(head[1]) == 0x8B;
    if (gzip || head.find("<?xml") != std::string::npos || head.find("<database") != std::string::npos)
        return GrampsReader::read_file(path);
    return Result<FamilyTree>::failure(
        "invalid_genealogy",
        "Файл не похож ни на GEDCOM, ни на Gramps XML. Выбери файл .ged или .gramps. Файл не импортирован.");
}

std::shared_ptr<const FamilyFileReader> make_family_file_reader() {
    return std::make_shared<GenealogyFileReader>();
}

}  // namespace zorvik

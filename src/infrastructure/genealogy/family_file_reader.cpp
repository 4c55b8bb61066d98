#include "infrastructure/genealogy/family_file_reader.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "infrastructure/genealogy/gedcom_reader.hpp"
#include "infrastructure/genealogy/gramps_reader.hpp"

namespace zorvik {

OperationResult read_family_file(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".ged") return GedcomReader::read_file(path);
    if (extension == ".gramps") return GrampsReader::read_file(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return OperationResult::failure("storage_error", "Не удалось открыть выбранный файл.");
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (GedcomReader::looks_like_gedcom(head)) return GedcomReader::read_file(path);
    const bool gzip = head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1F &&
                      static_cast<unsigned char>(head[1]) == 0x8B;
    if (gzip || head.find("<?xml") != std::string::npos || head.find("<database") != std::string::npos)
        return GrampsReader::read_file(path);
    return OperationResult::failure(
        "invalid_genealogy",
        "Файл не похож ни на GEDCOM, ни на Gramps XML. Выбери файл .ged или .gramps. Файл не импортирован.");
}

}  // namespace zorvik

#include "framework/PeExports.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "framework/TEException.h"

namespace sm {

namespace {
[[noreturn]] void RaiseBadFormat() {
    TE_RAISE(TE_BAD_FILE_FORMAT, "ReadDLLExports", RaiseDetails{.source = "readdll"});
}

// Bounds-checked little-endian reads: every offset comes from the file and is trusted for nothing.
// Bytes are fetched a page at a time as they are first needed; a range is inside the file when its
// last byte is.
class ImageReader {
public:
    explicit ImageReader(const ImageFetch& fetchBytes) : fetch(fetchBytes) {}

    void Require(std::uint64_t offset, std::uint64_t length) {
        std::uint64_t end = offset + length;
        if (end < offset || (end > 0 && !HasByte(end - 1))) RaiseBadFormat();
    }
    std::uint32_t U16(std::uint64_t offset) {
        Require(offset, 2);
        return Byte(offset) | (Byte(offset + 1) << 8);
    }
    std::uint32_t U32(std::uint64_t offset) {
        Require(offset, 4);
        return static_cast<std::uint32_t>(Byte(offset)) | (static_cast<std::uint32_t>(Byte(offset + 1)) << 8) |
               (static_cast<std::uint32_t>(Byte(offset + 2)) << 16) | (static_cast<std::uint32_t>(Byte(offset + 3)) << 24);
    }
    // The zero-terminated text at offset, a page's part at a time; raises when the file ends before
    // the terminator or the text runs longer than limit.
    std::string Text(std::uint64_t offset, std::size_t limit) {
        std::string text;
        for (;;) {
            const Page& page = PageOf(offset);
            std::size_t at = static_cast<std::size_t>(offset % pageSize);
            if (at >= page.bytes.size()) RaiseBadFormat();
            const unsigned char* start = page.bytes.data() + at;
            std::size_t available = page.bytes.size() - at;
            const void* zero = std::memchr(start, 0, available);
            std::size_t length = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - start) : available;
            if (text.size() + length > limit) RaiseBadFormat();
            text.append(reinterpret_cast<const char*>(start), length);
            if (zero) return text;
            offset += available;
        }
    }

private:
    // Large enough that small images need one read, small against the images drivers ship as.
    static constexpr std::uint64_t pageSize = 16384;
    struct Page {
        std::uint64_t number;
        std::vector<unsigned char> bytes;  // shorter than a page only at the end of the file
    };

    const Page& PageOf(std::uint64_t offset) {
        std::uint64_t number = offset / pageSize;
        if (last && last->number == number) return *last;
        for (Page& page : pages)
            if (page.number == number) return *(last = &page);
        Page page{number, std::vector<unsigned char>(pageSize)};
        std::size_t got = fetch(number * pageSize, page.bytes);
        page.bytes.resize(std::min<std::size_t>(got, pageSize));
        pages.push_back(std::move(page));
        return *(last = &pages.back());
    }
    bool HasByte(std::uint64_t offset) { return offset % pageSize < PageOf(offset).bytes.size(); }
    unsigned char Byte(std::uint64_t offset) {
        const Page& page = PageOf(offset);
        if (offset % pageSize >= page.bytes.size()) RaiseBadFormat();
        return page.bytes[offset % pageSize];
    }

    const ImageFetch& fetch;
    std::deque<Page> pages;  // stable addresses while pages are added
    Page* last = nullptr;
};

struct Section {
    std::uint64_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// Maps RVAs to file offsets. The section of the last hit is tried first: the names of an export
// table lie in one section, and the table may be long.
class SectionMap {
public:
    explicit SectionMap(std::vector<Section> all) : sections(std::move(all)) {}

    std::uint64_t Offset(ImageReader& reader, std::uint64_t rva) {
        if (last < sections.size() && Holds(sections[last], rva)) return At(reader, sections[last], rva);
        for (std::size_t index = 0; index < sections.size(); ++index) {
            if (!Holds(sections[index], rva)) continue;
            last = index;
            return At(reader, sections[index], rva);
        }
        RaiseBadFormat();
    }

private:
    static bool Holds(const Section& section, std::uint64_t rva) {
        return rva >= section.virtualAddress && rva < section.virtualAddress + std::max(section.virtualSize, section.rawSize);
    }
    static std::uint64_t At(ImageReader& reader, const Section& section, std::uint64_t rva) {
        std::uint64_t offset = rva - section.virtualAddress + section.rawOffset;
        reader.Require(offset, 1);
        return offset;
    }

    std::vector<Section> sections;
    std::size_t last = 0;
};

bool IsExportNameStart(char first) {
    return first == '_' || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
}
}  // namespace

void ReadExportNames(std::span<const unsigned char> image, StringVector& names) {
    ReadExportNames([&](std::uint64_t offset, std::span<unsigned char> into) -> std::size_t {
        if (offset >= image.size()) return 0;
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), image.size() - offset));
        std::memcpy(into.data(), image.data() + offset, count);
        return count;
    }, names);
}

void ReadExportNames(const ImageFetch& fetch, StringVector& names) {
    names.clear();
    ImageReader reader(fetch);
    if (reader.U16(0) != 0x5A4D) RaiseBadFormat();  // "MZ"
    std::uint64_t peOffset = reader.U32(0x3C);
    if (reader.U32(peOffset) != 0x00004550) RaiseBadFormat();  // "PE\0\0"
    std::uint64_t coff = peOffset + 4;
    std::uint32_t sectionCount = reader.U16(coff + 2);
    std::uint32_t optionalSize = reader.U16(coff + 16);
    std::uint64_t optional = coff + 20;
    if (reader.U16(optional) != 0x20B) return;  // not a 64-bit image
    reader.Require(optional, optionalSize);
    if (optionalSize < 112 + 8) return;  // too short to hold an export directory entry
    std::uint32_t directoryCount = reader.U32(optional + 108);
    if (directoryCount < 1) return;
    std::uint32_t exportRva = reader.U32(optional + 112);
    if (exportRva == 0) return;

    std::vector<Section> sections;
    std::uint64_t table = optional + optionalSize;
    reader.Require(table, static_cast<std::uint64_t>(sectionCount) * 40);
    for (std::uint32_t index = 0; index < sectionCount; ++index) {
        std::uint64_t entry = table + static_cast<std::uint64_t>(index) * 40;
        sections.push_back({reader.U32(entry + 12), reader.U32(entry + 8), reader.U32(entry + 16), reader.U32(entry + 20)});
    }

    SectionMap map(std::move(sections));
    std::uint64_t directory = map.Offset(reader, exportRva);
    reader.Require(directory, 40);
    std::uint64_t nameCount = reader.U32(directory + 24);
    std::uint32_t namesRva = reader.U32(directory + 32);
    if (nameCount == 0) return;
    std::uint64_t nameTable = map.Offset(reader, namesRva);
    reader.Require(nameTable, nameCount * 4);

    // A table may point at one name many times: each distinct reference is read once.
    std::vector<std::uint32_t> nameRvas;
    nameRvas.reserve(static_cast<std::size_t>(nameCount));
    for (std::uint64_t index = 0; index < nameCount; ++index) nameRvas.push_back(reader.U32(nameTable + index * 4));
    std::sort(nameRvas.begin(), nameRvas.end());
    nameRvas.erase(std::unique(nameRvas.begin(), nameRvas.end()), nameRvas.end());
    std::set<std::string, std::less<>> unique;
    for (std::uint32_t rva : nameRvas) {
        std::string name = reader.Text(map.Offset(reader, rva), MaxExportNameLength);
        if (!name.empty() && IsExportNameStart(name[0])) unique.emplace(std::move(name));
    }
    for (const auto& name : unique) names.emplace_back(std::string_view(name));
}

}  // namespace sm

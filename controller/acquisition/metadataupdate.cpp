// Replacing the metadata chunk of a stored image.
//
// The stored PNG is read whole first (libpng checks every chunk and the
// image data). The new file holds the old bytes up to the end of the last
// image-data chunk unchanged, then one text chunk with the new text and
// IEND. It is written beside the old file under a unique temporary name
// (created exclusively, never through a link planted at a fixed name),
// synced, and renamed over it, so a failure at any step leaves the stored
// image as it was.

#include "imagegenerator.h"

#include "acqlog.h"
#include "atomicfile.h"
#include "imageset.h"
#include "pngmessages.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const unsigned char kIend[12] = {0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

struct ReadState {
    png_uint_32 height;
    png_bytep row;
};

// Reads the whole PNG after its signature; plain C data only (see
// imagefile.cpp).
int readWhole(png_structp png, png_infop info, png_infop endInfo, FILE *fp, ReadState *st)
{
    if (setjmp(png_jmpbuf(png)))
        return -11;
    png_init_io(png, fp);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    st->height = png_get_image_height(png, info);
    if (st->height == 0)
        return -1014;
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    st->row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    for (int p = 0; p < passes; ++p)
        for (png_uint_32 y = 0; y < st->height; ++y)
            png_read_row(png, st->row, nullptr);
    png_read_end(png, endInfo);
    return 0;
}

uint32_t be32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putBe32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Byte offset just behind the last IDAT chunk (its CRC included), or -1.
long long endOfImageData(FILE *fp)
{
    if (fseeko(fp, 8, SEEK_SET) != 0)
        return -1;
    long long pos = 8, end = -1;
    for (;;) {
        unsigned char h[8];
        if (std::fread(h, 1, 8, fp) != 8)
            return -1;
        uint32_t len = be32(h);
        if (len > 0x7FFFFFFFu)
            return -1;
        long long next = pos + 12 + len;
        if (std::memcmp(h + 4, "IDAT", 4) == 0)
            end = next;
        if (std::memcmp(h + 4, "IEND", 4) == 0)
            return end;
        if (fseeko(fp, static_cast<off_t>(next), SEEK_SET) != 0)
            return -1;
        pos = next;
    }
}

struct TextEntry {
    bool itxt = false;
    std::string key, lang, langKey;
};

// What a whole read of a stored PNG found.
struct StoredPng {
    std::vector<TextEntry> entries; // every text entry, in file order
    std::string metadata;           // text of the last "HalvikHeaderJson" entry
    bool hasMetadata = false;
    long long cut = -1; // end of the last image-data chunk
};

// Reads the open PNG whole (signature included): 0, -50 not a PNG, -8 no
// memory, -11 damaged or cut short, -1014 height 0. Logs as the metadata
// update does, with fn and the name the caller was given.
int readStoredPng(FILE *fp, const char *fn, const char *shownName, StoredPng *out)
{
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, fp) != 8 || std::memcmp(sig, kSignature, 8) != 0) {
        acqlog(3, "%s File %s is not recognized as png file", fn, shownName);
        return -50;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) {
        acqlog(3, "%s Can not create png read struct", fn);
        return -8;
    }
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!info || !endInfo) {
        acqlog(3, "%s Can not create png info struct", fn);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return -8;
    }
    ReadState st{0, nullptr};
    int r = readWhole(png, info, endInfo, fp, &st);
    if (r == 0) {
        try {
            png_infop lists[2] = {info, endInfo};
            for (png_infop list : lists) {
                png_textp t = nullptr;
                int count = 0;
                png_get_text(png, list, &t, &count);
                for (int i = 0; i < count; ++i) {
                    TextEntry e;
                    e.itxt = t[i].compression == PNG_ITXT_COMPRESSION_NONE;
                    e.key = t[i].key ? t[i].key : "";
                    if (e.itxt) {
                        e.lang = t[i].lang ? t[i].lang : "";
                        e.langKey = t[i].lang_key ? t[i].lang_key : "";
                    }
                    if (e.key == "HalvikHeaderJson") {
                        // libpng counts the text of an iTXt entry apart.
                        const size_t n = t[i].compression >= PNG_ITXT_COMPRESSION_NONE ? t[i].itxt_length
                                                                                       : t[i].text_length;
                        out->metadata.assign(t[i].text ? t[i].text : "", t[i].text ? n : 0);
                        out->hasMetadata = true;
                    }
                    out->entries.push_back(e);
                }
            }
        } catch (...) {
            r = -8;
        }
    }
    if (st.row)
        png_free(png, st.row);
    png_destroy_read_struct(&png, &info, &endInfo);
    if (r == -1014) {
        acqlog(3, "%s No valide png file with the height %d", fn, 0);
        return -1014;
    }
    if (r == -8)
        return -8;
    if (r != 0) {
        acqlog(3, "%s Error during init_io", fn);
        return -11;
    }
    out->cut = endOfImageData(fp);
    if (out->cut < 0) {
        acqlog(3, "%s Error during init_io", fn);
        return -11;
    }
    return 0;
}

// The PNG and side-file names of the set a name addresses: false when they
// do not fit the 1024-byte names.
bool setNames(const char *name, std::string *pngName, std::string *jsonName)
{
    std::string base(name);
    const size_t n = base.size();
    if (n >= 4 && base[n - 4] == '.')
        base.resize(n - 4);
    else if (n >= 5 && base[n - 5] == '.')
        base.resize(n - 5);
    char png[1024], json[1024];
    if (std::snprintf(png, sizeof png, "%s.png", base.c_str()) >= static_cast<int>(sizeof png) ||
        std::snprintf(json, sizeof json, "%s.json", base.c_str()) >= static_cast<int>(sizeof json))
        return false;
    *pngName = png;
    *jsonName = json;
    return true;
}

struct FileCloser {
    FILE *f;
    ~FileCloser()
    {
        if (f)
            std::fclose(f);
    }
};

} // namespace

int readImageMetadataText(const std::string &pngName, std::string *text)
{
    try {
        FILE *fp = std::fopen(pngName.c_str(), "rb");
        if (!fp)
            return -1;
        FileCloser closer{fp};
        StoredPng stored;
        const int r = readStoredPng(fp, "readImageMetadataText", pngName.c_str(), &stored);
        if (r != 0)
            return r;
        if (!stored.hasMetadata)
            return -2;
        if (text)
            *text = stored.metadata;
        return 0;
    } catch (...) {
        return -8;
    }
}

void ImageGenerator::make_crc_table()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        m_crcTable[n] = c;
    }
    m_crcTableMade = true;
}

uint32_t ImageGenerator::update_crc(uint32_t crc, const unsigned char *bytes, size_t length)
{
    if (!m_crcTableMade)
        make_crc_table();
    for (size_t i = 0; i < length; ++i)
        crc = m_crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t ImageGenerator::crc(const unsigned char *bytes, size_t length)
{
    return update_crc(0xFFFFFFFFu, bytes, length) ^ 0xFFFFFFFFu;
}

int ImageGenerator::updateMetaData(const char *name)
{
    static const char *fn = "updateMetaData";
    acqlog(8, "%s entry", fn);
    if (!name)
        return -50;
    try {
        std::string pngName, jsonName;
        if (!setNames(name, &pngName, &jsonName))
            return -50;
        // The new text: the side file without the zero byte(s) behind it.
        std::string part;
        int r = rewriteMetaData(pngName, readSideFileText(jsonName), &part);
        if (r != 0)
            return r;
        if (std::rename(part.c_str(), pngName.c_str()) != 0) {
            acqlog(3, "%s could not write %s, stored image kept", fn, pngName.c_str());
            std::remove(part.c_str());
            return -16;
        }
        syncFolderOf(pngName);
        return 0;
    } catch (...) {
        return -8;
    }
}

int ImageGenerator::rewriteMetaData(const std::string &pngName, const std::string &text, std::string *partName)
{
    static const char *fn = "updateMetaData";
    try {
        acqlog(7, "%s change meta data from png file %s", fn, pngName.c_str());
        FILE *fp = std::fopen(pngName.c_str(), "rb");
        if (!fp) {
            acqlog(3, "%s Can not load png file %s", fn, pngName.substr(0, pngName.size() - 4).c_str());
            return -1;
        }
        FileCloser closer{fp};
        StoredPng stored;
        int r = readStoredPng(fp, fn, pngName.c_str(), &stored);
        if (r != 0)
            return r;

        // A file without any text entry gets the generator's metadata chunk.
        TextEntry last;
        if (stored.entries.empty()) {
            last.itxt = true;
            last.key = "HalvikHeaderJson";
        } else {
            last = stored.entries.back();
        }
        std::string data = last.key;
        data.push_back('\0');
        if (last.itxt) {
            data.push_back('\0'); // not compressed
            data.push_back('\0'); // compression method
            data += last.lang;
            data.push_back('\0');
            data += last.langKey;
            data.push_back('\0');
        }
        data += text;
        if (data.size() > 0x7FFFFFFFu)
            return -16;
        unsigned char head[8];
        putBe32(head, static_cast<uint32_t>(data.size()));
        std::memcpy(head + 4, last.itxt ? "iTXt" : "tEXt", 4);
        uint32_t c = update_crc(0xFFFFFFFFu, head + 4, 4);
        c = update_crc(c, reinterpret_cast<const unsigned char *>(data.data()), data.size());
        unsigned char tail[4];
        putBe32(tail, c ^ 0xFFFFFFFFu);

        // The new file beside the old one, under a name of its own.
        std::string tmpName;
        FILE *out = createPartFile(pngName, &tmpName);
        if (!out) {
            acqlog(3, "%s can not create a file beside %s", fn, pngName.c_str());
            return -16;
        }
        bool ok = fseeko(fp, 0, SEEK_SET) == 0;
        std::vector<char> buf(65536);
        for (long long left = stored.cut; ok && left > 0;) {
            size_t want = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(buf.size())));
            size_t got = std::fread(buf.data(), 1, want, fp);
            ok = got == want && std::fwrite(buf.data(), 1, got, out) == got;
            left -= static_cast<long long>(got);
        }
        ok = ok && std::fwrite(head, 1, 8, out) == 8 && std::fwrite(data.data(), 1, data.size(), out) == data.size() &&
             std::fwrite(tail, 1, 4, out) == 4 && std::fwrite(kIend, 1, 12, out) == 12;
        ok = std::fflush(out) == 0 && ok;
        int fd = fileno(out);
        if (fd < 1)
            acqlog(3, "Error while sync file");
        else {
            struct stat old;
            if (fstat(fileno(fp), &old) == 0)
                fchmod(fd, old.st_mode & 07777);
            ok = fsync(fd) == 0 && ok;
        }
        ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            acqlog(3, "%s could not write %s, stored image kept", fn, pngName.c_str());
            std::remove(tmpName.c_str());
            return -16;
        }
        if (partName)
            *partName = tmpName;
        return 0;
    } catch (...) {
        return -8;
    }
}

int ImageGenerator::changeMetaData(const char *name, const std::string &text)
{
    static const char *fn = "changeMetaData";
    if (!name)
        return -50;
    try {
        std::string pngName, jsonName;
        if (!setNames(name, &pngName, &jsonName))
            return -50;
        const std::string oldText = readSideFileText(jsonName);

        // Both new files whole beside the stored ones, before either moves.
        std::string pngPart, jsonPart;
        int r = rewriteMetaData(pngName, text, &pngPart);
        if (r != 0)
            return r;
        FILE *jf = createPartFile(jsonName, &jsonPart);
        bool ok = jf != nullptr;
        if (jf) {
            ok = std::fwrite(text.data(), 1, text.size(), jf) == text.size();
            ok = std::fflush(jf) == 0 && ok;
            ok = fsync(fileno(jf)) == 0 && ok;
            ok = std::fclose(jf) == 0 && ok;
        }
        if (!ok) {
            acqlog(3, "%s could not write the side file of %s, image kept", fn, pngName.c_str());
            std::remove(pngPart.c_str());
            if (!jsonPart.empty())
                std::remove(jsonPart.c_str());
            return -16;
        }
        // The side file first, then the image; should the image not go in
        // place, the side file gets its old text back. (A crash between the
        // two leaves the whole new image beside the stored one, and the
        // tidy-up at start puts it in place.)
        if (std::rename(jsonPart.c_str(), jsonName.c_str()) != 0) {
            acqlog(3, "%s could not put %s in place: %s", fn, jsonName.c_str(), std::strerror(errno));
            std::remove(jsonPart.c_str());
            std::remove(pngPart.c_str());
            return -16;
        }
        if (std::rename(pngPart.c_str(), pngName.c_str()) != 0) {
            acqlog(3, "%s could not put %s in place: %s", fn, pngName.c_str(), std::strerror(errno));
            std::remove(pngPart.c_str());
            if (replaceFileAtomic(jsonName, oldText) != 0)
                acqlog(2, "%s the side file %s could not be given its old text back", fn, jsonName.c_str());
            return -16;
        }
        syncFolderOf(pngName);
        return 0;
    } catch (...) {
        return -8;
    }
}

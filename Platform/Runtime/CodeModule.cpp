#include "Runtime/CodeModule.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Exceptions.h"
#include "Runtime/ModuleExport.h"

namespace Runtime {

namespace {

// A file descriptor that is closed with its owner unless released on purpose.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Close(); }

    int Get() const { return fd_; }
    // Gives up ownership without closing: the number stays taken for the life of the process.
    void Keep() { fd_ = -1; }

private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string LastLoaderError() {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown loader error");
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Rejects bytes that are not an ELF shared object for this machine before the system loader
// sees them, so the common mistakes get a plain message.
void CheckElfHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) throw ArgumentException("The code module bytes are empty: a code module is an ELF shared object.");
    if (bytes.size() < SELFMAG || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        throw ArgumentException("The bytes are not a code module: they are not an ELF file.");
    ElfW(Ehdr) header;
    if (bytes.size() < sizeof(header)) throw ArgumentException("The bytes are not a code module: too short for an ELF header.");
    std::memcpy(&header, bytes.data(), sizeof(header));
#if __SIZEOF_POINTER__ == 8
    constexpr unsigned char kClass = ELFCLASS64;
#else
    constexpr unsigned char kClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned char kData = ELFDATA2LSB;
#else
    constexpr unsigned char kData = ELFDATA2MSB;
#endif
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData)
        throw ArgumentException("The bytes are not a code module: the ELF file is built for another word size or byte order.");
    if (header.e_type != ET_DYN) throw ArgumentException("The bytes are not a code module: the ELF file is not a shared object.");

    // The system loader maps what the program headers name without checking it against the
    // file's size, and reading a page past the end of a file is a fatal signal: a truncated
    // or damaged image must stop here.
    const auto damaged = [] { return ArgumentException("The bytes are not a code module: the ELF file is truncated or damaged."); };
    const auto fits = [&](std::uint64_t offset, std::uint64_t size) {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    };
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        !fits(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr))))
        throw damaged();
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    std::memcpy(segments.data(), bytes.data() + header.e_phoff, segments.size() * sizeof(ElfW(Phdr)));
    const ElfW(Phdr)* dynamic = nullptr;
    for (const auto& segment : segments) {
        if (!fits(segment.p_offset, segment.p_filesz)) throw damaged();
        if (segment.p_type == PT_DYNAMIC) dynamic = &segment;
    }
    if (dynamic == nullptr) throw ArgumentException("The bytes are not a code module: the ELF file has no dynamic section.");
    const bool dynamicIsLoaded = std::any_of(segments.begin(), segments.end(), [&](const ElfW(Phdr)& segment) {
        return segment.p_type == PT_LOAD && dynamic->p_offset >= segment.p_offset &&
               dynamic->p_offset - segment.p_offset + dynamic->p_filesz <= segment.p_filesz;
    });
    if (!dynamicIsLoaded) throw damaged();
}

// Puts the bytes into a sealed memory file, so nothing can change the image under the loader.
UniqueFd MakeSealedMemoryFile(std::span<const std::uint8_t> bytes) {
    UniqueFd fd(::memfd_create("ek-code-module", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.Get() < 0) throw IOException(SystemError("Cannot create the memory file for a code module"));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw IOException(SystemError("Cannot write the code module into its memory file"));
        done += static_cast<std::size_t>(n);
    }
    if (::fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        throw IOException(SystemError("Cannot seal the memory file of a code module"));
    return fd;
}

// True when the system loader already holds an object under this path: one that other code
// opened through a file descriptor it has closed since.
bool PathIsTaken(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

std::string SimpleName(const std::string& fullName) {
    auto pos = fullName.rfind("::");
    return pos == std::string::npos ? fullName : fullName.substr(pos + 2);
}

}  // namespace

namespace ModuleDetail {

struct MethodRecord {
    std::string name;
    ModuleAbi::Function function = nullptr;
};

struct TypeRecord {
    std::string fullName;
    std::string name;
    std::map<std::string, MethodRecord, std::less<>> methods;
    ModuleAbi::FactoryFunction factory = nullptr;
};

// One loaded image: the memory file, the loader's handle and the published table.
struct Image {
    // Why the memory file is never closed once the system loader holds the module: the loader
    // knows it by its path "/proc/self/fd/N", and a later load under that path (another memory
    // file given the same number) would be handed the old module.
    UniqueFd memfd;
    void* handle = nullptr;
    std::map<std::string, TypeRecord, std::less<>> types;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The module's code stays mapped (see CodeModule): only the records go.
    ~Image() {
        if (handle != nullptr) memfd.Keep();
    }
};

}  // namespace ModuleDetail

namespace {

using ModuleDetail::Image;
using ModuleDetail::MethodRecord;
using ModuleDetail::TypeRecord;

constexpr std::size_t kMaxEntries = 1 << 16;

void OpenImage(Image& image, UniqueFd fd) {
    // A path the loader already knows would hand back the module it names: move to a number
    // whose path is free.
    for (int attempt = 0; PathIsTaken(FdPath(fd.Get())); ++attempt) {
        if (attempt == 64) throw IOException("Cannot find a free path for a code module's memory file.");
        UniqueFd moved(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, fd.Get() + 1));
        if (moved.Get() < 0) throw IOException(SystemError("Cannot move a code module's memory file"));
        fd = std::move(moved);
    }
    const std::string path = FdPath(fd.Get());
    image.memfd = std::move(fd);
    ::dlerror();
    image.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (image.handle == nullptr)
        throw ArgumentException("The bytes are not a code module: the shared object cannot be loaded (" + LastLoaderError() + ").");
}

const ModuleAbi::Table& FindTable(const Image& image) {
    ::dlerror();
    void* symbol = ::dlsym(image.handle, ModuleAbi::kTableSymbol);
    if (symbol == nullptr)
        throw ArgumentException(std::string("The shared object is not a code module: it exports no ") + ModuleAbi::kTableSymbol + ".");
    // dlsym also searches the module's dependencies; the table must be the module's own.
    link_map* own = nullptr;
    link_map* owner = nullptr;
    Dl_info info{};
    if (::dlinfo(image.handle, RTLD_DI_LINKMAP, &own) != 0 ||
        ::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || own != owner)
        throw ArgumentException(std::string("The shared object is not a code module: it has no ") + ModuleAbi::kTableSymbol + " of its own.");
    return *static_cast<const ModuleAbi::Table*>(symbol);
}

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

[[noreturn]] void BadTable(const std::string& what) {
    throw ArgumentException("The code module's table is malformed: " + what + ".");
}

// Reads the published entries into the image; returns the load hook, if any.
ModuleAbi::Function ReadTable(const ModuleAbi::Table& table, Image& image) {
    if (table.magic != ModuleAbi::kMagic) BadTable("wrong magic number");
    if (table.version != ModuleAbi::kVersion)
        throw ArgumentException("The code module was built for table version " + std::to_string(table.version) +
                                "; this runtime reads version " + std::to_string(ModuleAbi::kVersion) + ".");
    if (table.entries == nullptr || table.entryCount == 0) BadTable("it publishes nothing");
    if (table.entryCount > kMaxEntries) BadTable("too many entries");

    ModuleAbi::Function onLoad = nullptr;
    auto typeFor = [&](const char* fullName) -> TypeRecord& {
        auto [it, added] = image.types.try_emplace(fullName);
        if (added) {
            it->second.fullName = fullName;
            it->second.name = SimpleName(it->second.fullName);
        }
        return it->second;
    };
    for (std::size_t i = 0; i < table.entryCount; ++i) {
        const ModuleAbi::Entry& entry = table.entries[i];
        switch (entry.kind) {
            case ModuleAbi::EntryKind::StaticMethod: {
                if (Empty(entry.typeName) || Empty(entry.memberName) || entry.function == nullptr)
                    BadTable("entry " + std::to_string(i) + " is a method without a type, a name or a function");
                TypeRecord& type = typeFor(entry.typeName);
                auto [it, added] = type.methods.try_emplace(entry.memberName, MethodRecord{entry.memberName, entry.function});
                if (!added) BadTable("it publishes " + type.fullName + "." + it->first + " twice");
                break;
            }
            case ModuleAbi::EntryKind::Factory: {
                if (Empty(entry.typeName) || entry.factory == nullptr)
                    BadTable("entry " + std::to_string(i) + " is a factory without a type or a function");
                TypeRecord& type = typeFor(entry.typeName);
                if (type.factory != nullptr) BadTable("it publishes two factories for " + type.fullName);
                type.factory = entry.factory;
                break;
            }
            case ModuleAbi::EntryKind::OnLoad:
                if (entry.function == nullptr) BadTable("entry " + std::to_string(i) + " is a load hook without a function");
                if (onLoad != nullptr) BadTable("it has two load hooks");
                onLoad = entry.function;
                break;
            default:
                BadTable("entry " + std::to_string(i) + " has an unknown kind");
        }
    }
    return onLoad;
}

}  // namespace

const std::string& ModuleMethod::Name() const {
    static const std::string empty;
    return record_ != nullptr ? record_->name : empty;
}

void ModuleMethod::Invoke() const {
    if (record_ == nullptr) throw InvalidOperationException("Cannot invoke an empty module method.");
    record_->function();
}

const TypeRecord& ModuleType::Record() const {
    if (record_ == nullptr) throw InvalidOperationException("The module type is empty.");
    return *record_;
}

const std::string& ModuleType::Name() const {
    static const std::string empty;
    return record_ != nullptr ? record_->name : empty;
}

const std::string& ModuleType::FullName() const {
    static const std::string empty;
    return record_ != nullptr ? record_->fullName : empty;
}

ModuleMethod ModuleType::GetMethod(const std::string& name) const {
    const TypeRecord& type = Record();
    auto it = type.methods.find(name);
    if (it == type.methods.end())
        throw KeyNotFoundException("The code module's type " + type.fullName + " publishes no public static method " + name + ".");
    return ModuleMethod(image_, &it->second);
}

bool ModuleType::CanCreateInstance() const { return record_ != nullptr && record_->factory != nullptr; }

ObjectRef ModuleType::CreateInstance() const {
    const TypeRecord& type = Record();
    if (type.factory == nullptr)
        throw InvalidOperationException("The code module publishes no factory for the type " + type.fullName + ".");
    ObjectRef made = type.factory();
    if (!made) throw InvalidOperationException("The factory of " + type.fullName + " returned no object.");
    return made;
}

CodeModule CodeModule::Load(std::span<const std::byte> bytes) {
    return Load(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

CodeModule CodeModule::Load(std::span<const std::uint8_t> bytes) {
    CheckElfHeader(bytes);
    auto image = std::make_shared<Image>();
    OpenImage(*image, MakeSealedMemoryFile(bytes));
    ModuleAbi::Function onLoad = ReadTable(FindTable(*image), *image);
    if (onLoad != nullptr) {
        std::string failure;
        // Only the text leaves the handler: the exception object's type may be the module's own.
        try {
            onLoad();
        } catch (const std::exception& e) {
            failure = std::string("The code module's load hook failed: ") + e.what();
        } catch (...) {
            failure = "The code module's load hook failed.";
        }
        if (!failure.empty()) throw InvalidOperationException(failure);
    }
    return CodeModule(std::move(image));
}

ModuleType CodeModule::GetType(const std::string& fullName) const {
    if (!image_) throw InvalidOperationException("The code module is empty.");
    auto it = image_->types.find(fullName);
    if (it == image_->types.end()) throw KeyNotFoundException("The code module publishes no type " + fullName + ".");
    return ModuleType(image_, &it->second);
}

std::vector<std::string> CodeModule::TypeNames() const {
    std::vector<std::string> names;
    if (!image_) return names;
    for (const auto& [name, _] : image_->types) names.push_back(name);
    return names;
}

}  // namespace Runtime

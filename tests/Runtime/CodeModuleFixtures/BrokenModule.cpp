// A module whose table is wrong in one way, picked by EK_BROKEN at compile time.
#include "Runtime/Exceptions.h"
#include "Runtime/ModuleExport.h"

struct Twice {
    static void Run() {}
    static void Refuse() { throw Runtime::FormatException("the load hook refused"); }
};

#if EK_BROKEN == 1  // a table with a wrong magic number
namespace {
const Runtime::ModuleAbi::Entry entries[] = {EK_MODULE_METHOD(Twice, Run)};
}
extern "C" [[gnu::visibility("default")]] const Runtime::ModuleAbi::Table ek_code_module_table = {
    0x12345678u, Runtime::ModuleAbi::kVersion, entries, 1};
#elif EK_BROKEN == 2  // a table of another version
namespace {
const Runtime::ModuleAbi::Entry entries[] = {EK_MODULE_METHOD(Twice, Run)};
}
extern "C" [[gnu::visibility("default")]] const Runtime::ModuleAbi::Table ek_code_module_table = {
    Runtime::ModuleAbi::kMagic, Runtime::ModuleAbi::kVersion + 1, entries, 1};
#elif EK_BROKEN == 3  // one method published twice
EK_MODULE_EXPORTS(EK_MODULE_METHOD(Twice, Run), EK_MODULE_METHOD(Twice, Run));
#elif EK_BROKEN == 4  // a method entry without a name
namespace {
const Runtime::ModuleAbi::Entry entries[] = {
    {Runtime::ModuleAbi::EntryKind::StaticMethod, "Twice", nullptr, &Twice::Run, nullptr}};
}
extern "C" [[gnu::visibility("default")]] const Runtime::ModuleAbi::Table ek_code_module_table = {
    Runtime::ModuleAbi::kMagic, Runtime::ModuleAbi::kVersion, entries, 1};
#elif EK_BROKEN == 5  // a load hook that throws
EK_MODULE_EXPORTS(EK_MODULE_METHOD(Twice, Run), EK_MODULE_ON_LOAD(Twice::Refuse));
#else
#error "EK_BROKEN picks the fault"
#endif

// The module as a host finds it: its exports, the factory and its one class,
// and what an instance says about itself before it renders anything.
#include "host/plugin_host.h"
#include "platform/vst3/vst3_strings.h"
#include "support/bundle_fixture.h"
#include "support/scratch_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vst3;

// Checks a built VST3 bundle at three depths: the shared library on disk, parsed as ELF and opened
// with dlopen; the factory reached through the loaded module; and a live instance held by
// host::PluginHost. The fixtures stack in the same order, so InstanceTest needs the module that
// ModuleTest offers, while the ModuleExports tests use no fixture and open the library themselves.
// Structs whose layout matters are read back as raw bytes at literal offsets through RawStruct, so
// the expected layout does not depend on the headers' declarations. Expected values sit in tables
// that the tests walk row by row, with SCOPED_TRACE naming the row that failed.
const std::string kBundle = MORVAX_BUNDLE_PATH;
// Must stay below kBundle: globals of one source file are built in the order of their definitions,
// and this one reads the other. The path follows the bundle layout for Linux, one folder per
// architecture under Contents.
const std::string kLibrary = kBundle + "/Contents/x86_64-linux/Morvax.so";

// The interface calls take an id as a const char pointer. Only the pointer is reinterpreted and
// nothing is copied, so the Uid has to outlive the call.
const char* iidOf(const Uid& id)
{
    return reinterpret_cast<const char*>(id.bytes);
}

// The default capacity is that of a String128, the type of the names and value texts read here; a
// shorter array needs its own capacity passed in.
std::string text16(const TChar* s, int capacity = 128)
{
    return fromUtf16(s, capacity);
}

class ModuleTest : public BundleTest {
protected:
    // The pointer is borrowed: tests do not release it, unless they first gained a reference
    // through addRef, queryInterface or the like. That differs from module->factory3(), whose
    // result the tests do release.
    IPluginFactory* factory() const { return module->factory(); }
};

// --- The module's exports -------------------------------------------------------

// The defined global and weak symbols of a shared object's dynamic symbol
// table: what any host (or any other library) can bind to.
std::set<std::string> exportedSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> names;
    // A file that cannot be opened reads as empty and ends here too. The empty set then fails the
    // caller's comparison, so no separate error is needed.
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    // Section header i starts at e_shoff + i * e_shentsize; the stride comes from the file, not
    // from sizeof. It is copied out with memcpy because an offset into a char buffer need not be
    // aligned for the struct.
    const auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        // Only the dynamic table counts. The ordinary symbol table also lists local names, which
        // the dynamic linker never looks at, and it may be stripped.
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the index of the section holding its strings.
        const Elf64_Shdr strings = section(symbols.sh_link);
        // The entry count is the section's size divided by the entry's: 96 bytes hold 4 symbols of
        // 24 bytes. Entry 0 is the reserved null symbol, whose section index is SHN_UNDEF, so the
        // filter below drops it.
        for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + symbols.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            const int visibility = ELF64_ST_VISIBILITY(sym.st_other);
            // An undefined symbol is an import, not an export. Weak symbols stay in, because
            // inline functions and template instances with default visibility are exported that
            // way and would be just as bindable as global ones.
            if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
                continue;
            // st_name is an offset into the string table, and the name runs from there to its
            // terminating zero.
            names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

// Comparing whole sets catches both mistakes: an entry point that has gone missing and an internal
// name that has leaked out.
TEST(ModuleExports, TheDynamicSymbolTableHoldsTheThreeEntryPointsAndNothingElse)
{
    // Checked first, so that a missing library is reported as such and not as an empty set of
    // symbols.
    ASSERT_TRUE(fs::exists(kLibrary)) << "the library is named after its bundle";
    const std::set<std::string> expected{"GetPluginFactory", "ModuleEntry", "ModuleExit"};
    EXPECT_EQ(exportedSymbols(kLibrary), expected);
}

// The module is full of names a host must not bind to (they would clash with
// another plug-in built from the same framework); dlsym must not find them.
TEST(ModuleExports, InternalNamesStayInvisible)
{
    // RTLD_NOW resolves every function at load, so an unresolved symbol fails here with a message
    // from dlerror instead of at some later call. RTLD_LOCAL keeps the library's names out of the
    // lookup scope of libraries loaded later.
    void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym needs the mangled C++ names. A change to a function's name or parameters changes its
    // mangled form, so the string here has to follow it or the check looks for a name that no
    // longer exists.
    for (const char* name : {"_ZN4vst37Factory8instanceEv", "_ZN5iplug8MakePlugERKNS_12InstanceInfoE",
                             "_ZN4vst314describePluginEv", "_Z18MTS_RegisterClientv", "_ZN4vst37toUtf16EPKcPDsi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dlsym(library, name), nullptr);
    }
    // The counterpart to the loop above: finding these through the same handle shows that the null
    // results came from hidden names and not from a handle that finds nothing.
    for (const char* name : {"GetPluginFactory", "ModuleEntry", "ModuleExit"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(dlsym(library, name), nullptr);
    }
    dlclose(library);
}

TEST(ModuleExports, EntryAndExitMayBeCalledMoreThanOnce)
{
    void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // ModuleEntry is given the handle that dlopen returned, as a host on Linux does.
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(library, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()>(dlsym(library, "ModuleExit"));
    ASSERT_TRUE(entry && exit);
    // Both entries come before both exits, so the second entry meets a module that is already set
    // up and the first exit one that was entered twice.
    EXPECT_TRUE(entry(library));
    EXPECT_TRUE(entry(library));
    EXPECT_TRUE(exit());
    EXPECT_TRUE(exit());
    dlclose(library);
}

// Each call hands out the one factory with a reference of its own, which
// the caller releases.
TEST(ModuleExports, GetPluginFactoryReturnsTheSameFactoryWithAReferenceAddedEachCall)
{
    void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(library, "GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    IPluginFactory* first = get();
    ASSERT_NE(first, nullptr);
    // addRef returns the new count, so measuring adds a reference as well. If the count is n after
    // the first get(), before is n + 1.
    const uint32 before = first->addRef();
    IPluginFactory* second = get();
    IPluginFactory* third = get();
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    // Two more get() calls bring the count to n + 3 and this addRef to n + 4, which is before + 3:
    // two for the calls and one for the measuring.
    EXPECT_EQ(first->addRef(), before + 3) << "two calls, two references";
    // Gives back everything taken above, three references from get() and two from addRef, before
    // the library is closed.
    for (int i = 0; i < 5; ++i)
        first->release();
    dlclose(library);
}

// --- The factory ------------------------------------------------------------------

// A struct as the host's bytes: filled with a marker, handed to the call,
// then read at the offsets of the binary interface. The guard behind the
// struct catches a declaration longer than the interface's.
struct RawStruct {
    // The size is the one the binary interface prescribes, not sizeof the declared type.
    // RawStruct(452) therefore allocates 484 bytes, all 0xCC, of which the last 32 are the guard.
    explicit RawStruct(size_t size) : size(size), bytes(size + kGuard, kMarker) {}
    void* data() { return bytes.data(); }
    bool guardIntact() const
    {
        // Starts at the first byte past the struct. A single changed byte means that the call
        // wrote more than the interface allows.
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kMarker)
                return false;
        return true;
    }
    int32_t i32(size_t offset) const
    {
        // Copied with memcpy because the bytes are a plain buffer and hold no int32_t object to
        // point at. A field the call never wrote reads as 0xCCCCCCCC, which is -858993460.
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    // A terminated 8-bit text in a field of `capacity` bytes.
    std::string text(size_t offset, size_t capacity) const
    {
        const auto* first = reinterpret_cast<const char*>(bytes.data() + offset);
        // strnlen stops at the end of the field. A field left untouched is full of non-zero
        // markers, so it reads as unterminated and cannot pass for an empty text.
        const size_t length = strnlen(first, capacity);
        return length < capacity ? std::string(first, length) : "<unterminated>";
    }
    // A terminated UTF-16 text (little-endian units) in `capacity` units.
    std::u16string text16(size_t offset, size_t capacity) const
    {
        std::u16string s;
        // Here capacity and i count 16-bit units while offset counts bytes, so a field of 64 units
        // covers 128 bytes.
        for (size_t i = 0; i < capacity; ++i) {
            // The low byte comes first: 4D 00 gives 0x004D, the letter M. Putting the unit
            // together byte by byte makes the result independent of alignment.
            const char16_t unit = char16_t(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
            if (unit == 0)
                return s;
            s += unit;
        }
        return u"<unterminated>";
    }

    static constexpr size_t kGuard = 32;
    // Any non-zero value would do for text, but it must not be zero: an unwritten field would then
    // look like a terminated, empty one.
    static constexpr uint8_t kMarker = 0xCC;
    size_t size;
    std::vector<uint8_t> bytes;
};

// F2AEE70D 00DE4F4E 'BrWk' 'mvx4', each word most significant byte first.
const uint8_t kClassId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 'B', 'r', 'W', 'k', 'm', 'v', 'x', '4'};

TEST_F(ModuleTest, FactoryInformationNamesTheVendorAndUnicodeStrings)
{
    // 452 bytes are the fields at 0, 64, 320 and 448 laid end to end: 64 + 256 + 128 + 4.
    RawStruct info(452);
    ASSERT_EQ(factory()->getFactoryInfo(static_cast<PFactoryInfo*>(info.data())), kResultOk);
    EXPECT_EQ(info.text(0, 64), "Brasswick Music");
    EXPECT_NE(info.text(64, 256), "<unterminated>");
    EXPECT_NE(info.text(320, 128), "<unterminated>");
    // Compared for equality and not as a bit, so setting a further flag fails the test as well.
    EXPECT_EQ(info.i32(448), 16);
    EXPECT_TRUE(info.guardIntact());
}

TEST_F(ModuleTest, TheFactoryOffersItsLaterFormsAsTheSameObject)
{
    for (const Uid* id : {&iid::FUnknown, &iid::IPluginFactory, &iid::IPluginFactory2, &iid::IPluginFactory3}) {
        void* obj = nullptr;
        ASSERT_EQ(factory()->queryInterface(iidOf(*id), &obj), kResultOk);
        // Equal addresses show one object behind every form, so a host may cast between the forms
        // it has queried.
        EXPECT_EQ(obj, static_cast<void*>(factory()));
        // Each successful query added a reference; this gives it back so that the loop leaves the
        // count as it found it.
        factory()->release();
    }
    // Starts as a non-null dummy, so the null check below proves that the refusing call cleared
    // the pointer. The later tests that start from 1 rely on the same trick.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory()->queryInterface(iidOf(iid::IComponent), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(ModuleTest, OneClassInItsThreeForms)
{
    ASSERT_EQ(factory()->countClasses(), 1);
    IPluginFactory3* f3 = module->factory3();
    ASSERT_NE(f3, nullptr);

    // The three forms are 116, 440 and 696 bytes. The first is 16 + 4 + 32 + 64; the second adds
    // 4, 128 and three texts of 64; the third widens the name and those three texts to UTF-16,
    // which adds 4 * 64 = 256 bytes.
    RawStruct v1(116);
    ASSERT_EQ(factory()->getClassInfo(0, static_cast<PClassInfo*>(v1.data())), kResultOk);
    RawStruct v2(440);
    ASSERT_EQ(f3->getClassInfo2(0, static_cast<PClassInfo2*>(v2.data())), kResultOk);
    RawStruct vw(696);
    ASSERT_EQ(f3->getClassInfoUnicode(0, static_cast<PClassInfoW*>(vw.data())), kResultOk);
    // Can go before the checks, because they read only the buffers filled above.
    f3->release();

    // The first 52 bytes, which are the id, a number and the category, are laid out alike in all
    // three forms, so one loop can check them. Only from offset 52 on do the forms differ.
    for (const RawStruct* info : {&v1, &v2, &vw}) {
        SCOPED_TRACE(info->size);
        EXPECT_EQ(std::memcmp(info->bytes.data(), kClassId, 16), 0);
        EXPECT_EQ(info->i32(16), 0x7FFFFFFF);
        EXPECT_EQ(info->text(20, 32), "Audio Module Class");
        EXPECT_TRUE(info->guardIntact());
    }
    EXPECT_EQ(v1.text(52, 64), "Morvax");

    EXPECT_EQ(v2.text(52, 64), "Morvax");
    EXPECT_EQ(v2.i32(116), 2);
    EXPECT_EQ(v2.text(120, 128), "Instrument|Synth");
    EXPECT_EQ(v2.text(248, 64), "") << "the factory's vendor applies";
    EXPECT_EQ(v2.text(312, 64), "1.0.0");
    EXPECT_EQ(v2.text(376, 64), "VST 3.7.3");

    EXPECT_EQ(vw.text16(52, 64), u"Morvax");
    EXPECT_EQ(vw.i32(180), 2);
    EXPECT_EQ(vw.text(184, 128), "Instrument|Synth");
    EXPECT_EQ(vw.text16(312, 64), u"");
    EXPECT_EQ(vw.text16(440, 64), u"1.0.0");
    EXPECT_EQ(vw.text16(568, 64), u"VST 3.7.3");
}

TEST_F(ModuleTest, ThereIsNoSecondClass)
{
    IPluginFactory3* f3 = module->factory3();
    ASSERT_NE(f3, nullptr);
    // With a count of 1, index 1 is the first past the end; -1 is there because the index is
    // signed and a check against the count alone would let it through.
    for (int32 index : {1, -1, 2}) {
        SCOPED_TRACE(index);
        PClassInfo v1{};
        PClassInfo2 v2{};
        PClassInfoW vw{};
        EXPECT_NE(factory()->getClassInfo(index, &v1), kResultOk);
        EXPECT_NE(f3->getClassInfo2(index, &v2), kResultOk);
        EXPECT_NE(f3->getClassInfoUnicode(index, &vw), kResultOk);
    }
    f3->release();
}

TEST_F(ModuleTest, CreateInstanceRefusesAnyOtherClassId)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> cid;
    };
    std::vector<uint8_t> lastByte(kClassId, kClassId + 16);
    // Flips the lowest bit of the final byte, turning '4' (0x34) into '5' (0x35). A comparison
    // that stopped before the sixteenth byte would accept this id.
    lastByte[15] ^= 1;
    // The Windows order stores the first three fields least significant byte first.
    const std::vector<uint8_t> windowsOrder{0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                            'B',  'r',  'W',  'k',  'm',  'v',  'x',  '4'};
    const Case cases[] = {
        {"all zero", std::vector<uint8_t>(16, 0)},
        {"last byte changed", lastByte},
        {"Windows byte order", windowsOrder},
        {"the component interface id", std::vector<uint8_t>(iid::IComponent.bytes, iid::IComponent.bytes + 16)},
    };
    ScratchHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_NE(factory()->createInstance(reinterpret_cast<const char*>(c.cid.data()), iidOf(iid::IComponent), &obj),
                  kResultOk);
        EXPECT_EQ(obj, nullptr);
    }
    void* obj = reinterpret_cast<void*>(1);
    // A null class id has to be refused like a wrong one, with the out pointer cleared too.
    EXPECT_NE(factory()->createInstance(nullptr, iidOf(iid::IComponent), &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

// The class id is right, the interface is one the instance does not have:
// nothing is handed out (and the instance is gone again).
TEST_F(ModuleTest, CreateInstanceAnswersEachInterfaceTheInstanceHas)
{
    struct Case {
        const char* name;
        const Uid* iid;
        bool offered;
    };
    const Case cases[] = {
        {"FUnknown", &iid::FUnknown, true},
        {"IComponent", &iid::IComponent, true},
        {"IAudioProcessor", &iid::IAudioProcessor, true},
        {"IEditController", &iid::IEditController, true},
        {"IConnectionPoint", &iid::IConnectionPoint, false},
        {"IPluginFactory", &iid::IPluginFactory, false},
    };
    // Stands for the whole loop, because building an instance involves the settings file.
    ScratchHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* obj = reinterpret_cast<void*>(1);
        const tresult result = factory()->createInstance(reinterpret_cast<const char*>(kClassId), iidOf(*c.iid), &obj);
        if (c.offered) {
            EXPECT_EQ(result, kResultOk);
            ASSERT_NE(obj, nullptr);
            // The pointer may be treated as FUnknown whichever interface was asked for, since each
            // interface begins with the FUnknown methods. A count of zero after one release shows
            // that creation left no extra reference behind.
            EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u) << "the host holds the only reference";
        } else {
            // The exact code matters here: the class was found but lacks the interface, which is a
            // different answer from an unknown class id.
            EXPECT_EQ(result, kNoInterface);
            EXPECT_EQ(obj, nullptr);
        }
    }
}

// Settings that name no bank file as the startup bank, or are no settings
// file at all: the module still creates an instance, at once, on its
// fallbacks.
TEST_F(ModuleTest, CreateInstanceGoesOnPastFilesThatAreNotWhatTheirNamesSay)
{
    ScratchHome home;
    const std::string folderBank = home.home() + "/folder.fxb";
    // Gives a directory the name of a bank file, so that a check of the extension or of mere
    // existence would be satisfied by it.
    std::filesystem::create_directories(folderBank);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // The FIFO case stands last because it replaces the settings file; a case that wrote settings
    // after it would meet a pipe under that name. The other two write a real file that names an
    // unsuitable bank.
    const Case cases[] = {
        {"a folder as startup bank", [&] { home.writeIni("[Startup Bank]\nFile=" + folderBank + "\n"); }},
        {"an endless device as startup bank", [&] { home.writeIni("[Startup Bank]\nFile=/dev/zero\n"); }},
        {"a FIFO as settings file",
         [&] {
             // mkfifo fails if the path exists, and the earlier cases have left a settings file
             // there.
             std::filesystem::remove(home.iniFile());
             // An ASSERT inside a lambda leaves only the lambda, so on failure the loop still goes
             // on to create the instance, with the failure recorded.
             ASSERT_EQ(mkfifo(home.iniFile().c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        void* obj = nullptr;
        // Opening a FIFO for reading normally blocks until there is a writer, and /dev/zero never
        // reaches an end. Code that opened or read these like ordinary files would hang in this
        // call instead of returning an error.
        ASSERT_EQ(factory()->createInstance(reinterpret_cast<const char*>(kClassId), iidOf(iid::IComponent), &obj),
                  kResultOk);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
    }
}

// Hosts create instances from several threads at once; each is built whole
// (the constructors take turns with the tables and the settings file they
// share): every one starts in the same program and plays.
TEST_F(ModuleTest, InstancesCreatedFromManyThreadsAtOnceAreAllWhole)
{
    ScratchHome home;
    constexpr int kThreads = 8;
    // Sized before the threads start and never resized, so each thread can fill its own slot
    // without a lock.
    std::vector<std::unique_ptr<host::PluginHost>> hosts(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // All set off together, so that the constructions meet.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            hosts[size_t(i)] = std::make_unique<host::PluginHost>(*module);
        });
    // All threads are joined before any slot is read; from here on the instances are used from
    // this thread alone.
    for (std::thread& t : threads)
        t.join();
    std::vector<uint8_t> first;
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(::testing::Message() << "instance " << i);
        host::PluginHost& h = *hosts[size_t(i)];
        ASSERT_TRUE(h.valid());
        ASSERT_TRUE(h.start(48000, 512));
        std::vector<uint8_t> state;
        ASSERT_TRUE(h.saveState(state));
        // Instance 0 provides the reference, so its own comparison below holds trivially and the
        // other seven are measured against it.
        if (i == 0)
            first = state;
        EXPECT_EQ(state, first);
        double energy = 0;
        h.process(512, {{0, true, 60}});
        // The block that carries the event is not counted. The energy is summed over the eight
        // blocks after it, 4096 samples of the left channel, which leaves the sound time to build
        // up.
        for (int block = 0; block < 8; ++block) {
            h.process(512);
            for (double x : h.left())
                energy += x * x;
        }
        EXPECT_GT(energy, 0.0);
    }
}

// --- An instance ------------------------------------------------------------------

class InstanceTest : public ModuleTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the line below needs the loaded module.
        ModuleTest::SetUp();
        plugin = std::make_unique<host::PluginHost>(*module);
        ASSERT_TRUE(plugin->valid());
    }
    // Frees the instance here, ahead of the destruction of the scratch home and of the module
    // fixture beneath it.
    void TearDown() override { plugin.reset(); }

    std::map<ParamID, ParameterInfo> parameters() const
    {
        std::map<ParamID, ParameterInfo> byId;
        const int32 count = plugin->controller->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            ParameterInfo info{};
            // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
            // returning void. A failed index is reported and the loop goes on.
            EXPECT_EQ(plugin->controller->getParameterInfo(i, info), kResultOk) << "index " << i;
            // emplace reports false when the key is already there, which turns a duplicate id into
            // a failure. The map's size is thus the number of distinct ids.
            EXPECT_TRUE(byId.emplace(info.id, info).second) << "id " << info.id << " listed twice";
        }
        return byId;
    }

    std::string valueText(ParamID id, double normalized) const
    {
        // Starts zeroed, so a call that fails without writing gives an empty text besides the
        // reported failure.
        String128 text{};
        EXPECT_EQ(plugin->controller->getParamStringByValue(id, normalized, text), kResultOk);
        return text16(text);
    }

    // A member, hence built before SetUp runs, so the scratch home is in place when the plug-in is
    // created there.
    ScratchHome home;
    std::unique_ptr<host::PluginHost> plugin;
};

TEST_F(InstanceTest, QueryInterfaceHandsOutOneObjectWithEachInterface)
{
    struct Case {
        const char* name;
        const Uid* iid;
        bool offered;
    };
    const Case cases[] = {
        {"FUnknown", &iid::FUnknown, true},
        {"IPluginBase", &iid::IPluginBase, true},
        {"IComponent", &iid::IComponent, true},
        {"IAudioProcessor", &iid::IAudioProcessor, true},
        {"IEditController", &iid::IEditController, true},
        {"IMidiMapping", &iid::IMidiMapping, true},
        {"IUnitInfo", &iid::IUnitInfo, true},
        {"IProcessContextRequirements", &iid::IProcessContextRequirements, true},
        {"IConnectionPoint", &iid::IConnectionPoint, false},
        {"IEditController2", &iid::IEditController2, false},
        {"IPlugView", &iid::IPlugView, false},
        {"IBStream", &iid::IBStream, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* obj = reinterpret_cast<void*>(1);
        // The rows ask the component for each interface in turn. The last four are known to the
        // interface set but not offered by this object.
        const tresult result = plugin->component->queryInterface(iidOf(*c.iid), &obj);
        if (!c.offered) {
            EXPECT_EQ(result, kNoInterface);
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        ASSERT_NE(obj, nullptr);
        // Whichever interface the host holds, asking it for the component
        // leads back to the same object.
        FUnknown* other = static_cast<FUnknown*>(obj);
        void* component = nullptr;
        ASSERT_EQ(other->queryInterface(iidOf(iid::IComponent), &component), kResultOk);
        EXPECT_EQ(component, static_cast<void*>(plugin->component));
        // Balances the inner query for IComponent, and the line after it the outer query. The
        // reference that the PluginHost holds is untouched, so the next row finds the object
        // alive.
        plugin->component->release();
        other->release();
    }
}

TEST_F(InstanceTest, InitializeAndTerminateTwiceAreFine)
{
    void* obj = nullptr;
    // Uses an instance of its own beside the fixture's, so that the test decides on each
    // initialize and terminate call itself.
    ASSERT_EQ(factory()->createInstance(reinterpret_cast<const char*>(kClassId), iidOf(iid::IComponent), &obj),
              kResultOk);
    auto* component = static_cast<IComponent*>(obj);
    host::HostApplication application;
    EXPECT_EQ(component->initialize(&application), kResultOk);
    void* controllerObj = nullptr;
    // Component and controller are two interfaces of one object with a common reference count, so
    // the object sees initialize twice in a row, then terminate twice.
    ASSERT_EQ(component->queryInterface(iidOf(iid::IEditController), &controllerObj), kResultOk);
    auto* controller = static_cast<IEditController*>(controllerObj);
    EXPECT_EQ(controller->initialize(&application), kResultOk);
    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(component->terminate(), kResultOk);
    // And once more, as a host that reopens the plug-in does.
    EXPECT_EQ(component->initialize(&application), kResultOk);
    EXPECT_EQ(controller->initialize(&application), kResultOk);
    // Parameters must still be there after a full round of terminate and initialize.
    EXPECT_GT(controller->getParameterCount(), 0);
    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_EQ(component->terminate(), kResultOk);
    controller->release();
    // Creation gave one reference and the query another; with the controller's released above,
    // this one is the last.
    EXPECT_EQ(component->release(), 0u);
}

TEST_F(InstanceTest, BusesAreOneStereoOutputAndOneEventBusEachWay)
{
    struct Case {
        int32 type, direction, count, channels;
    };
    // A channel count of -1 means that it is not checked. The row with a count of 0 expects even
    // index 0 to be refused.
    const Case cases[] = {
        {kAudio, kInput, 0, 0},
        {kAudio, kOutput, 1, 2},
        {kEvent, kInput, 1, -1},
        {kEvent, kOutput, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "media " << c.type << " direction " << c.direction);
        EXPECT_EQ(plugin->component->getBusCount(c.type, c.direction), c.count);
        // 276 bytes: three 32-bit numbers, a name of 128 units from offset 12 to 268, then two
        // more numbers at 268 and 272.
        RawStruct bus(276);
        const tresult result = plugin->component->getBusInfo(c.type, c.direction, 0, *static_cast<BusInfo*>(bus.data()));
        if (c.count == 0) {
            EXPECT_NE(result, kResultOk);
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        EXPECT_EQ(bus.i32(0), c.type);
        EXPECT_EQ(bus.i32(4), c.direction);
        if (c.channels >= 0) {
            EXPECT_EQ(bus.i32(8), c.channels);
        }
        EXPECT_NE(bus.text16(12, 128), u"<unterminated>");
        EXPECT_EQ(bus.i32(268), kMain);
        // Masked, so other flags may be set beside this one.
        EXPECT_EQ(bus.i32(272) & BusInfo::kDefaultActive, BusInfo::kDefaultActive);
        EXPECT_TRUE(bus.guardIntact());
        // Index 1 is the first past the end, since each bus type that exists has a count of 1.
        BusInfo second{};
        EXPECT_NE(plugin->component->getBusInfo(c.type, c.direction, 1, second), kResultOk);
    }

    // Starts at 0, an arrangement without speakers, so the stereo value below must have come from
    // the call.
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(plugin->processor->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, kStereo);
    SpeakerArrangement stereo = kStereo;
    EXPECT_EQ(plugin->processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
    SpeakerArrangement input = kStereo;
    EXPECT_NE(plugin->processor->setBusArrangements(&input, 1, &stereo, 1), kResultTrue) << "there is no input";
}

// One or two output channels: stereo, or any one speaker for a mono track.
TEST_F(InstanceTest, TheOutputIsStereoOrMono)
{
    struct Case {
        const char* name;
        SpeakerArrangement arrangement;
        bool accepted;
    };
    // An arrangement is a mask with one bit per speaker. 0x30 has two bits set, like stereo, yet
    // is refused, so counting bits is not enough; 7 has three. A single bit such as 4 passes as
    // mono.
    const Case cases[] = {
        {"mono", kMono, true},           {"stereo", kStereo, true},         {"centre alone", SpeakerArrangement(4), true},
        {"no speaker", 0, false},        {"a surround pair", 0x30, false}, {"left, right, centre", 7, false},
    };
    // Follows the last accepted row. After "centre alone" it stays at 4 through the three refused
    // rows, so the bus keeps reporting one channel to the end.
    SpeakerArrangement expected = kStereo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerArrangement out = c.arrangement;
        EXPECT_EQ(plugin->processor->setBusArrangements(nullptr, 0, &out, 1) == kResultTrue, c.accepted);
        if (c.accepted)
            expected = c.arrangement;
        SpeakerArrangement now = 0;
        ASSERT_EQ(plugin->processor->getBusArrangement(kOutput, 0, now), kResultOk);
        EXPECT_EQ(now, expected) << "a refused arrangement leaves the one in use";
        BusInfo bus{};
        ASSERT_EQ(plugin->component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, expected == kStereo ? 2 : 1);
    }
}

TEST_F(InstanceTest, BothSampleSizesCanBeProcessed)
{
    EXPECT_EQ(plugin->processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin->processor->canProcessSampleSize(kSample64), kResultTrue);
    // 2 and -1 lie just outside the two valid values, 0 and 1.
    EXPECT_NE(plugin->processor->canProcessSampleSize(2), kResultTrue);
    EXPECT_NE(plugin->processor->canProcessSampleSize(-1), kResultTrue);
}

// The instrument's 51 parameters, as the host lists them.
struct ParamRow {
    ParamID id;
    const char* name;
    // 0 means continuous. Otherwise n steps give n + 1 values: Voices with 7 steps has 8 settings.
    int32 stepCount;
    // For a stepped parameter this is the step's index over the step count, so 0.5 with 2 steps is
    // the middle of three items.
    double defaultNormalized;
    bool list;     // an enumeration
};

// Rows must stay in id order without gaps, because ValueTextsAreTheParametersOwnBothWays uses the
// id as an index. The square roots undo a quadratic curve, value = min + n * n * (max - min): a
// default of 5.6 in the range 0.3 to 15 gives n = sqrt(5.3 / 14.7), about 0.60.
const ParamRow kParams[] = {
    {0, "Volume", 0, 0.5, false},
    {1, "Tune", 0, 0.5, false},
    {2, "Bend", 12, 2.0 / 12, false},
    {3, "Mod.Wheel Frequency", 0, std::sqrt((5.6 - 0.3) / (15 - 0.3)), false},
    {4, "Mod.Wheel Destination", 1, 0, true},
    {5, "Mode", 2, 0, true},
    {6, "Voices", 7, 2.0 / 7, false},
    {7, "Spread", 0, 0, false},
    {8, "DCO1 Octave", 2, 0.5, true},
    {9, "DCO1 Waveform", 2, 0, true},
    {10, "DCO1 PW/PWM", 0, 0, false},
    {11, "DCO1 PWM Frequency", 0, 0, false},
    {12, "DCO2 Octave", 2, 0.5, true},
    {13, "DCO2 Waveform", 2, 0, true},
    {14, "DCO2 Interval", 4, 0, true},
    {15, "DCO2 Detune", 0, 0, false},
    {16, "VCF Cutoff", 0, 1, false},
    {17, "VCF Resonance", 0, 0, false},
    {18, "VCF KBD Track", 0, 1, false},
    {19, "VCF EG Intensity", 0, 0.5, false},
    {20, "VCF Type", 1, 0, true},
    {21, "EG1 Attack", 0, 0, false},
    {22, "EG1 Decay", 0, 0, false},
    {23, "EG1 Sustain", 0, 0, false},
    {24, "EG1 Release", 0, 0, false},
    {25, "VCA EG Mode", 1, 0, true},
    {26, "EG2 Attack", 0, 0, false},
    {27, "EG2 Decay", 0, 0, false},
    {28, "EG2 Sustain", 0, 1, false},
    {29, "EG2 Release", 0, 1.0 / 15, false},
    {30, "MG Frequency", 0, 8.0 / 15, false},
    {31, "MG Delay", 0, 0, false},
    {32, "MG DCO", 0, 0, false},
    {33, "MG VCF", 0, 0, false},
    {34, "Effects Mode", 3, 0, true},
    {35, "Effects Speed/Intensity", 0, 0.15, false},
    {36, "Phaser Feedback", 0, 0.35, false},
    {37, "Phaser Mod. Amount", 0, 0.5, false},
    {38, "Phaser Mix", 0, 0.5, false},
    {39, "Chorus Mod. Amount", 0, 0.25, false},
    {40, "Chorus Mix", 0, 0.5, false},
    {41, "Ensemble Rate 1", 0, std::sqrt((9.2 - 0.01) / (15 - 0.01)), false},
    {42, "Ensemble Rate 2", 0, std::sqrt((1.9 - 0.01) / (15 - 0.01)), false},
    {43, "LFO 1/2 Mod. Balance", 0, 0.92, false},
    {44, "reserved", 1, 0, false},
    {45, "reserved", 1, 0, false},
    {46, "reserved", 1, 0, false},
    {47, "reserved", 1, 0, false},
    {48, "reserved", 1, 0, false},
    {49, "reserved", 1, 0, false},
    {50, "reserved", 1, 0, false},
};

constexpr ParamID kBypassId = 65536;
constexpr ParamID kProgramId = 65537;
// MIDI parameters take the ids from 4096 to 4225 (4096 + 129), clear of the instrument's 0 to 50
// below and of the bypass and program ids above.
constexpr ParamID kMidiBase = 0x1000;

TEST_F(InstanceTest, TheInstrumentsParametersKeepTheirIdsNamesStepsAndDefaults)
{
    const auto byId = parameters();
    for (const ParamRow& row : kParams) {
        SCOPED_TRACE(::testing::Message() << "parameter " << row.id << " " << row.name);
        const auto found = byId.find(row.id);
        // Fatal, because the entry is dereferenced next.
        ASSERT_NE(found, byId.end());
        const ParameterInfo& info = found->second;
        EXPECT_EQ(text16(info.title), row.name);
        EXPECT_EQ(text16(info.units), "");
        EXPECT_EQ(info.stepCount, row.stepCount);
        // The tolerance only absorbs rounding in the last digits, as the plug-in may compute the
        // quotients and roots in another order.
        EXPECT_NEAR(info.defaultNormalizedValue, row.defaultNormalized, 1e-12);
        EXPECT_EQ(info.unitId, kRootUnitId);
        // An exact match: besides being automatable, and a list where the row says so, a parameter
        // may carry no other flag.
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | (row.list ? ParameterInfo::kIsList : 0));
    }
}

TEST_F(InstanceTest, BesideThemAreTheProgramBypassAndHiddenMidiParameters)
{
    const auto byId = parameters();
    // 51 of the instrument, 2 for program and bypass, 130 for MIDI, 183 in all. An added parameter
    // fails here even if every row of kParams still matches.
    EXPECT_EQ(byId.size(), 51u + 2u + 130u);

    ASSERT_EQ(byId.count(kProgramId), 1u);
    const ParameterInfo& program = byId.at(kProgramId);
    // 63 steps make 64 values, one for each program.
    EXPECT_EQ(program.stepCount, 63);
    // The exact comparison also states that the program parameter is not marked as automatable.
    EXPECT_EQ(program.flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);
    EXPECT_EQ(program.unitId, kRootUnitId);

    ASSERT_EQ(byId.count(kBypassId), 1u);
    const ParameterInfo& bypass = byId.at(kBypassId);
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_TRUE(bypass.flags & ParameterInfo::kIsBypass);

    // Controllers 0..127, channel pressure 128 and pitch bend 129 reach the
    // instrument only as parameters it names through its MIDI mapping.
    for (int16 controller = 0; controller < 130; ++controller) {
        SCOPED_TRACE(::testing::Message() << "controller " << controller);
        // The first, the last and one channel between must give the same id, so a controller
        // reaches the same parameter on each of them.
        for (int16 channel : {0, 9, 15}) {
            ParamID id = kNoParamId;
            ASSERT_EQ(plugin->mapping->getMidiControllerAssignment(0, channel, controller, id), kResultTrue);
            // Pitch bend, controller 129, comes out as 4096 + 129 = 4225.
            EXPECT_EQ(id, kMidiBase + ParamID(controller));
        }
        const auto found = byId.find(kMidiBase + ParamID(controller));
        ASSERT_NE(found, byId.end());
        EXPECT_TRUE(found->second.flags & ParameterInfo::kIsHidden);
        EXPECT_FALSE(found->second.flags & ParameterInfo::kCanAutomate);
    }
    struct Unmapped {
        int32 bus;
        int16 controller;
    };
    // The first two rows break the controller range on a valid bus. The last two use controller 7,
    // which is mapped on bus 0, so their refusal can only come from the bus.
    for (const Unmapped& u : {Unmapped{0, 130}, Unmapped{0, -1}, Unmapped{1, 7}, Unmapped{-1, 7}}) {
        SCOPED_TRACE(::testing::Message() << "bus " << u.bus << " controller " << u.controller);
        ParamID id = 12345;
        EXPECT_NE(plugin->mapping->getMidiControllerAssignment(u.bus, 0, u.controller, id), kResultTrue);
    }

    ParameterInfo info{};
    // Valid indices end at count - 1, so the count itself is the first to be refused.
    EXPECT_NE(plugin->controller->getParameterInfo(plugin->controller->getParameterCount(), info), kResultOk);
    EXPECT_NE(plugin->controller->getParameterInfo(-1, info), kResultOk);
}

TEST_F(InstanceTest, OneRootUnitWithOneListOfSixtyFourPrograms)
{
    IUnitInfo* units = plugin->units;
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->getUnitCount(), 1);
    // 268 bytes: two numbers, a name of 128 units from offset 8 to 264, and the program list's id
    // at 264.
    RawStruct unit(268);
    ASSERT_EQ(units->getUnitInfo(0, *static_cast<UnitInfo*>(unit.data())), kResultOk);
    EXPECT_EQ(unit.i32(0), 0);
    EXPECT_EQ(unit.i32(4), -1);
    EXPECT_NE(unit.text16(8, 128), u"<unterminated>");
    EXPECT_TRUE(unit.guardIntact());
    // Kept for the calls below, so the test does not fix the id's value, only that unit and list
    // agree on it.
    const int32 listId = unit.i32(264);

    ASSERT_EQ(units->getProgramListCount(), 1);
    // 264 bytes: the id, a name of 128 units from offset 4 to 260, and the number of programs.
    RawStruct list(264);
    ASSERT_EQ(units->getProgramListInfo(0, *static_cast<ProgramListInfo*>(list.data())), kResultOk);
    EXPECT_EQ(list.i32(0), listId) << "the root unit names the one list";
    EXPECT_EQ(list.i32(260), 64);
    EXPECT_TRUE(list.guardIntact());

    // Each program's name, as the list gives it and as the program
    // parameter shows it at that program's value.
    for (int32 i = 0; i < 64; ++i) {
        SCOPED_TRACE(::testing::Message() << "program " << i);
        String128 name{};
        ASSERT_EQ(units->getProgramName(listId, i, name), kResultOk);
        // 64 programs spread over 0 to 1 lie 1/63 apart: program 0 is at 0, program 21 at 1/3 and
        // program 63 at 1. Dividing by 64 would shift the later programs onto their neighbours.
        EXPECT_EQ(valueText(kProgramId, i / 63.0), text16(name));
    }
    String128 name{};
    // One past the end, a negative index, then a valid index in a list that does not exist.
    EXPECT_NE(units->getProgramName(listId, 64, name), kResultOk);
    EXPECT_NE(units->getProgramName(listId, -1, name), kResultOk);
    EXPECT_NE(units->getProgramName(listId + 1, 0, name), kResultOk);
    UnitInfo second{};
    EXPECT_NE(units->getUnitInfo(1, second), kResultOk);
}

// The value texts are the parameters' own, also those that depend on the
// play mode; and each text read back gives a value that shows that text.
TEST_F(InstanceTest, ValueTextsAreTheParametersOwnBothWays)
{
    ASSERT_TRUE(plugin->start(48000, 512));
    struct Case {
        int mode;     // kMode's item: 0 Poly, 1 Chord, 2 Unison
        ParamID id;
        double normalized;
        const char* text;
    };
    // Volume shows decibels of the value itself: 20 * log10(0.5) is -6.02, shown as -6.0, and 0.01
    // gives -40. The Voices rows carry the dependence on the mode: 1.0 reads 64 in Poly but 32 in
    // Chord, and 6 voices sit at 2/7 in Poly but at 4/7 in Chord.
    const Case cases[] = {
        {0, 0, 0.5, "-6.0"},
        {0, 0, 1.0, "0.0"},
        {0, 0, 0.01, "-40.0"},
        {0, 0, 0.0, "-oo"},
        {0, 1, 0.0, "-50"},
        {0, 1, 0.5, "0"},
        {0, 1, 1.0, "50"},
        {0, 2, 2.0 / 12, "2"},
        {0, 4, 1.0, "TO VCF"},
        {0, 5, 0.5, "Chord"},
        {0, 5, 1.0, "Unison"},
        {0, 8, 0.0, "16'"},
        {0, 13, 1.0, "Square"},
        {0, 14, 0.25, "-3"},
        {0, 20, 1.0, "24dB/Oct"},
        {0, 34, 1.0, "Ensemble"},
        {0, 6, 2.0 / 7, "Polyphony: 6"},
        {0, 6, 1.0, "Polyphony: 64"},
        {1, 6, 1.0, "Polyphony: 32"},
        {1, 6, 4.0 / 7, "Polyphony: 6"},
        {2, 6, 1.0, "Voices: 2 / Poly: 32"},
        {2, 6, 3.0 / 7, "Voices: 6 / Poly: 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", parameter " << c.id << " at " << c.normalized);
        // Sends the mode as a change to parameter 5 in a short block, so it is in force before the
        // texts are asked for. With two steps, modes 0, 1 and 2 are the values 0, 0.5 and 1. Every
        // row sets it, so no row depends on the one before.
        plugin->process(64, {}, {{5, 0, c.mode / 2.0}});
        EXPECT_EQ(valueText(c.id, c.normalized), c.text);
        // Widening each char to a unit is enough because the texts are plain ASCII. The local name
        // hides the text16 helper for the rest of the loop body.
        std::u16string text16(c.text, c.text + std::strlen(c.text));
        ParamValue back = -1;
        ASSERT_EQ(plugin->controller->getParamValueByString(c.id, text16.data(), back), kResultOk);
        EXPECT_EQ(valueText(c.id, back), c.text);
        // A step must be hit exactly. A continuous text is rounded, so some of the value is lost:
        // -6.0 dB is 0.5012, not 0.5, which the tolerance of 0.01 allows while the text must still
        // match.
        if (kParams[c.id].stepCount > 0) {
            EXPECT_DOUBLE_EQ(back, c.normalized);
        } else {
            EXPECT_NEAR(back, c.normalized, 0.01);
        }
    }
    std::u16string nonsense = u"loud";
    ParamValue ignored = 0;
    EXPECT_NE(plugin->controller->getParamValueByString(0, nonsense.data(), ignored), kResultOk);
    String128 text{};
    // 4096 + 200 is past the last MIDI parameter at 4225, so no parameter has this id.
    EXPECT_NE(plugin->controller->getParamStringByValue(kMidiBase + 200, 0.5, text), kResultOk);
}

} // namespace

// Opens the built Halvane.vst3 the way a host does and reads the identity that its factory
// reports, through the raw VST3 interfaces only.

#include "ModuleUnderTest.h"
#include "PluginModule.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/iplugincompatibility.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

using namespace Steinberg;

namespace
{
using ClassBytes = std::array<unsigned char, 16>;

// One row per class that the factory should list. The rows serve as parameters of
// BundleFactoryClass, so each test there compares the whole factory answer with a single row.
struct ExpectedClass
{
    // Position in the factory's own order, passed straight to the getClassInfo calls. PrintTo also
    // uses it as an array index, so it has to stay within 0 to 2.
    int32 index;
    const char* category;
    const char* subCategories;
    std::array<uint32, 4> words;
    // The same identifier in both byte layouts of TUID. On Windows the SDK stores it COM-style:
    // first word least significant byte first, second word as two 16-bit halves each least
    // significant byte first, last two words most significant byte first. Everywhere else
    // (COM_COMPATIBLE is 0, as on Linux) all four words are stored most significant
    // byte first, so the bytes read like the text form. A host on either system turns the bytes
    // back into the same four words and the same text, which is why those are checked as well.
    ClassBytes comBytes;
    ClassBytes plainBytes;
    const char* text;
};

// Order matters here: the compatibility test picks its row by position, and each row's index has
// to equal its place in the table.
const ExpectedClass expectedClasses[] = {
    {0,
     "Audio Module Class",
     "Fx|Modulation",
     {0xABCDEF01, 0x9182FAEB, 0x43727673, 0x48616C76},
     {0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x43, 0x72, 0x76, 0x73, 0x48, 0x61, 0x6C, 0x76},
     {0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x43, 0x72, 0x76, 0x73, 0x48, 0x61, 0x6C, 0x76},
     "ABCDEF019182FAEB4372767348616C76"},
    {1,
     "Component Controller Class",
     "Fx|Modulation",
     {0xABCDEF01, 0x1234ABCD, 0x43727673, 0x48616C76},
     {0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x43, 0x72, 0x76, 0x73, 0x48, 0x61, 0x6C, 0x76},
     {0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x43, 0x72, 0x76, 0x73, 0x48, 0x61, 0x6C, 0x76},
     "ABCDEF011234ABCD4372767348616C76"},
    {2,
     "Plugin Compatibility Class",
     "",
     {0xABCDEF01, 0xC0DEF00D, 0x43727673, 0x48616C76},
     {0x01, 0xEF, 0xCD, 0xAB, 0xDE, 0xC0, 0x0D, 0xF0, 0x43, 0x72, 0x76, 0x73, 0x48, 0x61, 0x6C, 0x76},
     {0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 0x43, 0x72, 0x76, 0x73, 0x48, 0x61, 0x6C, 0x76},
     "ABCDEF01C0DEF00D4372767348616C76"},
};

// The largest int32, which the SDK uses as the cardinality of a class that may be instantiated any
// number of times.
constexpr int32 manyInstances = 0x7FFFFFFF;

// A TUID parameter decays to a pointer, so sizeof (cid) would give the pointer's size; the length
// is taken from the 16-byte array instead. The array also compares by content, where two TUIDs
// would compare by address.
ClassBytes bytesOf (const TUID cid)
{
    ClassBytes bytes{};
    std::memcpy (bytes.data(), cid, bytes.size());
    return bytes;
}

// Both branches name members of the same type, so the result refers into the table row and stays
// valid as long as that row does.
const ClassBytes& storedBytesOnThisSystem (const ExpectedClass& expected)
{
    return COM_COMPATIBLE ? expected.comBytes : expected.plainBytes;
}

std::string textOf (const TUID cid)
{
    // 32 hexadecimal digits, eight for each of the four words, plus the terminating zero.
    char8 text[33]{};
    FUID::fromTUID (cid).toString (text);
    return text;
}

std::array<uint32, 4> wordsOf (const TUID cid)
{
    // Going through FUID undoes the byte layout of this system, so one set of expected words
    // serves both layouts.
    const auto uid = FUID::fromTUID (cid);
    return {uid.getLong1(), uid.getLong2(), uid.getLong3(), uid.getLong4()};
}

std::string withoutWhitespace (std::string text)
{
    // remove_if moves the kept characters forward and returns their new end, and erase cuts off
    // the rest: "[ ]" becomes "[]". The lambda takes unsigned char because std::isspace is
    // undefined for negative values, which a plain char can hold.
    text.erase (std::remove_if (text.begin(), text.end(), [] (unsigned char c) { return std::isspace (c); }),
                text.end());
    return text;
}
// Names each case after the class's role, which CTest also takes for the test's name.
void PrintTo (const ExpectedClass& expected, std::ostream* out)
{
    // Must follow the order of expectedClasses: index 1 prints as "Controller".
    static const char* const roles[] = {"Processor", "Controller", "Compatibility"};
    *out << roles[expected.index];
}
} // namespace

// Loads the module once per suite instead of once per test. BundleFactoryClass inherits the static
// set-up and tear-down, so its suite loads the module anew into the same pointer after the
// previous suite has let go of it.
class BundleFactory : public testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<PluginModule> (moduleUnderTest()); }
    // Lets go of the module when the suite ends; otherwise the static pointer would keep it until
    // the program's own static objects are destroyed.
    static void TearDownTestSuite() { module.reset(); }

    // Valid only between suite set-up and tear-down, since it dereferences the shared pointer.
    static IPluginFactory& factory() { return module->factory(); }

    static std::unique_ptr<PluginModule> module;
};

std::unique_ptr<PluginModule> BundleFactory::module;

TEST_F (BundleFactory, ExportsTheModuleEntryPointsOfItsSystem)
{
    EXPECT_TRUE (module->exportsModuleEntryAndExit());
}

TEST_F (BundleFactory, ReportsTheVendorRecord)
{
    PFactoryInfo info;
    // Asserted rather than expected: after a failed call the record would hold nothing worth
    // comparing. The class tests below do the same.
    ASSERT_EQ (factory().getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Corvessa");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST_F (BundleFactory, OffersTheSecondAndThirdFactoryInterfaces)
{
    // FUnknownPtr asks the factory through queryInterface and is null when the interface is
    // refused. The temporary gives its reference back at the end of the statement.
    EXPECT_TRUE (FUnknownPtr<IPluginFactory2> (&factory()));
    EXPECT_TRUE (FUnknownPtr<IPluginFactory3> (&factory()));
}

TEST_F (BundleFactory, OffersExactlyThreeClasses)
{
    EXPECT_EQ (factory().countClasses(), 3);
}

TEST_F (BundleFactory, CompatibilityInformationIsAnEmptyJsonArray)
{
    const auto& compatibility = expectedClasses[2];
    // Guards the lookup by position: if the table were reordered, the test would stop here instead
    // of creating another class.
    ASSERT_STREQ (compatibility.category, kPluginCompatibilityClass);

    TUID cid;
    // The factory expects the identifier in the byte layout of this system, so the matching column
    // is copied into a real TUID.
    std::memcpy (cid, storedBytesOnThisSystem (compatibility).data(), sizeof (TUID));

    IPluginCompatibility* raw = nullptr;
    ASSERT_EQ (factory().createInstance (cid, IPluginCompatibility::iid, reinterpret_cast<void**> (&raw)),
               kResultOk);
    ASSERT_NE (raw, nullptr);
    // createInstance hands over a reference that the caller has to release. owned takes it without
    // adding another, so the object goes when the test ends, even through a failed assertion.
    const IPtr<IPluginCompatibility> instance = owned (raw);

    // A new MemoryStream starts with one reference, which owned takes over in the same way.
    const auto stream = owned (new MemoryStream());
    ASSERT_EQ (instance->getCompatibilityJSON (stream), kResultOk);

    // The stream's data has no terminating zero, so the string is built from its size.
    const std::string json (stream->getData(), static_cast<size_t> (stream->getSize()));
    // Whitespace is ignored so that the layout of the JSON does not matter; a failure shows the
    // text as it was written.
    EXPECT_EQ (withoutWhitespace (json), "[]") << "written: " << json;
}

namespace
{
// Adds the table row to the shared fixture; GetParam() is what distinguishes one case from the
// next.
class BundleFactoryClass : public BundleFactory, public testing::WithParamInterface<ExpectedClass>
{
};
} // namespace

TEST_P (BundleFactoryClass, BasicClassInfoMatches)
{
    const auto& expected = GetParam();
    PClassInfo info;
    ASSERT_EQ (factory().getClassInfo (expected.index, &info), kResultOk);

    EXPECT_EQ (bytesOf (info.cid), storedBytesOnThisSystem (expected));
    EXPECT_EQ (info.cardinality, manyInstances);
    EXPECT_STREQ (info.category, expected.category);
    EXPECT_STREQ (info.name, "Halvane");
}

TEST_P (BundleFactoryClass, IdentifierReadsAsTheFourWordsAndTheirText)
{
    const auto& expected = GetParam();
    PClassInfo info;
    ASSERT_EQ (factory().getClassInfo (expected.index, &info), kResultOk);

    // Holds on either system without choosing a layout, unlike the byte comparison in the other
    // class tests.
    EXPECT_EQ (wordsOf (info.cid), expected.words);
    EXPECT_EQ (textOf (info.cid), expected.text);
}

TEST_P (BundleFactoryClass, ExtendedClassInfoMatches)
{
    const auto& expected = GetParam();
    FUnknownPtr<IPluginFactory2> factory2 (&factory());
    // Ends the test before factory2 is dereferenced when the factory does not offer the interface.
    ASSERT_TRUE (factory2);

    PClassInfo2 info;
    ASSERT_EQ (factory2->getClassInfo2 (expected.index, &info), kResultOk);

    EXPECT_EQ (bytesOf (info.cid), storedBytesOnThisSystem (expected));
    EXPECT_EQ (info.cardinality, manyInstances);
    EXPECT_STREQ (info.category, expected.category);
    EXPECT_STREQ (info.name, "Halvane");
    EXPECT_EQ (info.classFlags, 0u);
    EXPECT_STREQ (info.subCategories, expected.subCategories);
    EXPECT_STREQ (info.vendor, "Corvessa");
    EXPECT_STREQ (info.version, "0.3.0");
    EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
}

TEST_P (BundleFactoryClass, UnicodeClassInfoMatches)
{
    const auto& expected = GetParam();
    FUnknownPtr<IPluginFactory3> factory3 (&factory());
    ASSERT_TRUE (factory3);

    PClassInfoW info;
    ASSERT_EQ (factory3->getClassInfoUnicode (expected.index, &info), kResultOk);

    EXPECT_EQ (bytesOf (info.cid), storedBytesOnThisSystem (expected));
    EXPECT_EQ (info.cardinality, manyInstances);
    EXPECT_STREQ (info.category, expected.category);
    // The name, vendor and versions are UTF-16 arrays here, which EXPECT_STREQ cannot take;
    // std::u16string reads up to the terminator and compares the text. The category and
    // subcategories remain char strings in this record.
    EXPECT_EQ (std::u16string (info.name), u"Halvane");
    EXPECT_EQ (info.classFlags, 0u);
    EXPECT_STREQ (info.subCategories, expected.subCategories);
    EXPECT_EQ (std::u16string (info.vendor), u"Corvessa");
    EXPECT_EQ (std::u16string (info.version), u"0.3.0");
    EXPECT_EQ (std::u16string (info.sdkVersion), u"VST 3.7.12");
}

// Three rows times four TEST_P bodies give twelve cases.
INSTANTIATE_TEST_SUITE_P (InFactoryOrder, BundleFactoryClass, testing::ValuesIn (expectedClasses));

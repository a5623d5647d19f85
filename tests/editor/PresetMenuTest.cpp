// The preset menu as a user reaches it: a pop-up click on the pedal, a choice, and the questions
// it asks answered by a scripted user. The menu's presentation and the dialogs are replaced by
// recorders; everything else (hit testing, the parameters, the files) runs as in use.
#include "EditorFixture.h"
#include "MessageLoop.h"
#include "MouseDriver.h"
#include "ParameterRecorder.h"

#include "PresetTable.h"
#include "editor/PresetDialogs.h"
#include "processor/PedalPresetFile.h"
#include "tests/support/RealtimeGuard.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

// Named, as the unity build puts this file beside others with points of the same names.
namespace presetMenuTest
{
// Points of the window at 640 x 680: the pedal's body beside the knobs, and each control.
const juce::Point<int> bodyPoints[] = {{60, 330}, {320, 620}, {590, 560}};
const juce::Point<int> footSwitchCentre{323, 465};
const juce::Point<int> leverCentre{537, 219};

/** The user, scripted: the answers to give, and what the window told them. */
struct ScriptedUser : PresetMenu::Dialogs
{
    // Answers inside the call, so a save or load can be checked as soon as the choice in the menu
    // returns.
    void askPresetName (std::function<void (juce::String)> onAnswer) override
    {
        ++questions;
        onAnswer (nameToGive);
    }
    void askToReplace (const juce::String&, std::function<void (bool)> onAnswer) override
    {
        ++replaceQuestions;
        onAnswer (replace);
    }
    void choosePresetFile (const juce::File&, std::function<void (juce::File)> onAnswer) override
    {
        onAnswer (fileToChoose);
    }
    void showMessage (const juce::String&, const juce::String& text) override { messages.add (text); }

    juce::String nameToGive;
    // Stays false until a test says otherwise, so a save over an existing file leaves that file
    // alone.
    bool replace = false;
    juce::File fileToChoose;
    int questions = 0;
    int replaceQuestions = 0;
    // Keeps the texts and drops the titles. Tests that count messages case by case clear it before
    // each choice.
    juce::StringArray messages;
};

/** One line of a shown menu: a heading, an item (with its tick) or a separator. */
struct MenuLine
{
    enum Kind
    {
        heading,
        item,
        separator
    } kind;
    juce::String text;
    // Stays 0 for headings and separators. JUCE reserves 0 for a menu closed without a choice, so
    // the tests below also use it for "not found".
    int itemId = 0;
    bool ticked = false;
};

// Copies the top level of the menu into plain lines that outlive it. The iterator does not enter
// submenus unless asked to.
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& entry = it.getItem();
        if (entry.isSectionHeader)
            lines.push_back ({MenuLine::heading, entry.text});
        else if (entry.isSeparator)
            lines.push_back ({MenuLine::separator, {}});
        else
            lines.push_back ({MenuLine::item, entry.text, entry.itemID, entry.isTicked});
    }
    return lines;
}

// Gives an empty vector for a file that cannot be read, as the block then stays empty.
std::vector<char> bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const char*> (block.getData());
    // The braces choose the vector's range constructor, since pointers do not convert to char.
    return {data, data + block.getSize()};
}

juce::File factoryFile (const juce::String& name)
{
    return juce::File (HALVANE_BUILT_PRESET_FOLDER).getChildFile (name + PedalPresetFile::fileExtension);
}

// Choosing takes two steps. A right click makes the menu call the presenter, which stores the
// lines and the callback; the test then calls the callback with an item's id. Between the two
// steps a test may change the folder while the menu counts as open.
class PresetMenuTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        showOnScreen();
        // The driver's constructor throws for a window without a peer, so it can only be made once
        // the editor is on the screen. That is why the member is an optional.
        mouse.emplace (*editor);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        auto& menu = skin().getPresetMenu();
        // Set before a menu is first opened, so that the presets listed and saved are those of the
        // test's own folder.
        menu.setUserFolder (folder);
        auto scripted = std::make_unique<ScriptedUser>();
        // Taken before the move leaves scripted empty. The menu owns the object from here on, so
        // the pointer must not be used once the editor is closed.
        user = scripted.get();
        menu.setDialogs (std::move (scripted));
        menu.setMenuPresenter (
            [this] (juce::PopupMenu shown, juce::Point<int>, std::function<void (int)> onChosen)
            {
                ++menusShown;
                lastMenu = linesOf (shown);
                // Kept instead of called, so the choice happens when the test makes it.
                pendingChoice = std::move (onChosen);
            });
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        // This override hides the base class's teardown, which therefore has to be called by hand.
        EditorFixture::TearDown();
    }

    /** Opens the menu with a pop-up click on the body and chooses the item with this text. */
    void chooseFromMenu (const juce::String& text)
    {
        const auto shownBefore = menusShown;
        mouse->rightClick (bodyPoints[0]);
        mouse->pause();
        // A failure here returns from this helper alone; the calling test runs on.
        ASSERT_EQ (menusShown, shownBefore + 1) << "no menu opened";

        // Only items are compared, and by their whole text, so a heading that reads the same is
        // passed over. The return skips the failure below.
        for (const auto& line : lastMenu)
            if (line.kind == MenuLine::item && line.text == text)
                return pendingChoice (line.itemId);

        FAIL() << "the menu has no item " << text;
    }

    // Takes the plain value of every parameter in the definition, so comparing two maps shows a
    // change in any of them.
    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;
        for (const auto& spec : processor->definition.parameters)
            values[spec.id] = plainValue (spec.id);
        return values;
    }

    // Wraps the processor's present state in the preset format under the given name, so it can be
    // compared byte for byte with a file on disk.
    std::vector<char> stateAsPresetFile (const juce::String& name) const
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return PedalPresetFile::fileFor (state, name);
    }

    // The time in the name keeps runs apart. SetUp still deletes the folder first, so a leftover
    // of the same name cannot add presets to the menu.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("halvane-preset-menu-" + juce::String (juce::Time::currentTimeMillis()));
    std::optional<MouseDriver> mouse;
    ScriptedUser* user = nullptr;
    int menusShown = 0;
    // Shows the menu as it was when it opened, before the choice took effect. To see what a choice
    // changed in the menu, a test has to open it again.
    std::vector<MenuLine> lastMenu;
    std::function<void (int)> pendingChoice;
};

// Builds the expected lines from the preset table, with a heading wherever the mode differs from
// the entry before. Entries of modes 0, 0, 1 give heading, item, item, heading, item.
TEST_F (PresetMenuTest, PopUpClickOnTheBodyOpensTheFactoryPresetsUnderTheirModesThenTheCommands)
{
    const auto table = PresetTable::readFile (HALVANE_PRESET_TABLE);
    std::vector<MenuLine> expected;
    // No entry has mode -1, so the first one gets its heading too.
    int lastMode = -1;
    for (const auto& entry : table)
    {
        if (entry.mode != lastMode)
            expected.push_back (
                {MenuLine::heading, PresetTable::modeTitles[static_cast<size_t> (entry.mode)]});
        lastMode = entry.mode;
        expected.push_back ({MenuLine::item, entry.name});
    }
    // The test's folder is still empty, so no section of the user's own presets stands between the
    // factory presets and the commands.
    expected.push_back ({MenuLine::separator, {}});
    for (const auto* command : {"Save Preset...", "Load Preset File...", "Reset to Defaults"})
        expected.push_back ({MenuLine::item, command});

    for (const auto point : bodyPoints)
    {
        SCOPED_TRACE (point.toString());
        const auto shownBefore = menusShown;
        mouse->rightClick (point);
        mouse->pause();
        ASSERT_EQ (menusShown, shownBefore + 1) << "no menu opened";

        // Asserted before the loop, which indexes both lists by the length of the expected one.
        ASSERT_EQ (lastMenu.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (lastMenu[i].kind, expected[i].kind) << "line " << i;
            EXPECT_EQ (lastMenu[i].text, expected[i].text) << "line " << i;
        }
    }
}

TEST_F (PresetMenuTest, PopUpClickOnAControlOpensNoMenuAndALeftClickOnTheBodyNeither)
{
    const juce::Point<int> knobCentre = knob (0).getBounds().getCentre();
    for (const auto point : {knobCentre, footSwitchCentre, leverCentre})
    {
        SCOPED_TRACE (point.toString());
        mouse->rightClick (point);
        mouse->pause();
    }
    mouse->click (bodyPoints[0]);
    // One check covers all four clicks, as the count never goes down.
    EXPECT_EQ (menusShown, 0);

    // The controls still do what a left click does.
    const auto active = plainValue ("active");
    // The check holds from either state: a switch at 1 must end at 0, and one at 0 must end at 1.
    mouse->click (footSwitchCentre);
    mouse->pause();
    EXPECT_FLOAT_EQ (plainValue ("active"), 1.0f - active);
}

TEST_F (PresetMenuTest, EachFactoryPresetSetsEveryValueInAGestureAndGivesItsFilesState)
{
    const auto table = PresetTable::readFile (HALVANE_PRESET_TABLE);
    for (const auto& entry : table)
    {
        SCOPED_TRACE (entry.name);
        // Held by pointer so that each recorder keeps its address while the vector grows, as a
        // registered listener must.
        std::vector<std::unique_ptr<ParameterRecorder>> recorders;
        for (const auto& spec : processor->definition.parameters)
            recorders.push_back (std::make_unique<ParameterRecorder> (parameter (spec.id)));

        chooseFromMenu (entry.name);

        for (size_t i = 0; i < recorders.size(); ++i)
        {
            const auto events = recorders[i]->takeEvents();
            // Expects begin, one value and end, even where the value does not change: active is
            // already 1 when the second preset is chosen, yet it has to report all three.
            ASSERT_EQ (events.size(), 3u) << processor->definition.parameters[i].id;
            EXPECT_EQ (events.front(), "begin");
            EXPECT_EQ (events.back(), "end");
        }
        for (const auto& [id, value] : entry.knobs())
            EXPECT_FLOAT_EQ (plainValue (id), value) << id;
        EXPECT_FLOAT_EQ (plainValue ("mode"), static_cast<float> (entry.mode));
        // The table's knobs and mode are checked above; a preset must also leave the pedal
        // switched on.
        EXPECT_FLOAT_EQ (plainValue ("active"), 1.0f);

        // Stricter than the checks above: EXPECT_FLOAT_EQ lets neighbouring floats pass, while
        // here every byte of the state has to match.
        EXPECT_EQ (stateAsPresetFile (entry.name), bytesOf (factoryFile (entry.name)))
            << "the state differs from the one loading the factory file gives";
    }
}

TEST_F (PresetMenuTest, TickSitsAtThePresetThePedalHoldsAndGoesWhenAValueMoves)
{
    const auto tickedItems = [this]
    {
        juce::StringArray ticked;
        for (const auto& line : lastMenu)
            if (line.ticked)
                ticked.add (line.text);
        return ticked;
    };

    chooseFromMenu ("Rotary Swirl");
    // The lines are recorded before a choice acts, so the first menu cannot show the tick yet. The
    // second opens with the preset held, and its lines are the ones checked.
    chooseFromMenu ("Rotary Swirl");
    EXPECT_EQ (tickedItems(), juce::StringArray ("Rotary Swirl"));

    setPlainValue ("mix", 0.9f);
    // Chosen only to open the menu again. Its lines were recorded before the reset, so they show
    // the pedal with mix moved off the preset.
    chooseFromMenu ("Reset to Defaults");
    EXPECT_TRUE (tickedItems().isEmpty());
}

TEST_F (PresetMenuTest, ResetToDefaultsSetsEveryDefaultInAGesture)
{
    chooseFromMenu ("Hot Core");
    // Choosing a preset sets active to 1, so it is moved by hand to give the reset something to
    // undo there as well.
    setPlainValue ("active", 0.0f);
    // Made after the preset was chosen, so it hears the reset alone.
    ParameterRecorder flux (parameter ("flux"));
    chooseFromMenu ("Reset to Defaults");

    for (const auto& spec : processor->definition.parameters)
        EXPECT_FLOAT_EQ (plainValue (spec.id), spec.defaultValue) << spec.id;
    const auto events = flux.takeEvents();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events.front(), "begin");
}

TEST_F (PresetMenuTest, SaveWritesWhatThePresetWriterWritesForTheSameValues)
{
    // Under a name of its own: a factory preset's name is refused.
    chooseFromMenu ("Ambient Wash");
    user->nameToGive = "My Wash";
    chooseFromMenu ("Save Preset...");

    EXPECT_TRUE (user->messages.isEmpty()) << user->messages.joinIntoString ("\n");
    juce::MemoryBlock factoryState;
    // Reads the state out of the factory file. Wrapped again under the new name, it must give the
    // same bytes as the saved file, so the values may not shift on their way through the
    // parameters.
    ASSERT_TRUE (PedalPresetFile::readFile (factoryFile ("Ambient Wash"), factoryState).wasOk());
    EXPECT_EQ (bytesOf (folder.getChildFile ("My Wash.vstpreset")),
               PedalPresetFile::fileFor (factoryState, "My Wash"));
}

TEST_F (PresetMenuTest, SaveRefusesNamesThatCannotBeFileNames)
{
    const juce::String names[] = {
        " Lead", "Lead ", "Lead.", "A/B", "A\\B", "A:B", "Why?", "Star*", "<Pipe|>", "\"Q\"",
        // Read as the home folder or another user's when the path is made.
        "~", "~Lead", "~root",
        // Control characters.
        "Tab\tName", "Two\nLines", "Bell\a", juce::String::charToString (1) + "Lead",
        "Lead" + juce::String::charToString (0x1f), "Esc" + juce::String::charToString (0x1b),
        // The devices Windows reserves, in any case and with or without an extension.
        "CON", "con", "Prn", "AUX", "NUL", "nul.txt", "CON.tar.gz", "COM1", "com5", "COM9", "Com9.old",
        "LPT1", "lpt7", "LPT9.x", "COM0", "LPT0",
        // The factory presets' names: on Linux their files lie in the same folder.
        "Hot Core", "hot core", "AMBIENT WASH", "Stereo Drift"};

    for (const auto& name : names)
    {
        // Shows tabs and line breaks as escapes, so a failure's trace stays on one line.
        SCOPED_TRACE (name.replace ("\t", "\\t").replace ("\n", "\\n").toStdString());
        user->messages.clear();
        user->nameToGive = name;
        chooseFromMenu ("Save Preset...");
        EXPECT_EQ (user->messages.size(), 1) << "no refusal shown";
        // The message must open with the name in quotes, which tells a refused name from a failed
        // write. For the name that already has quotes, quoted adds no second pair.
        EXPECT_TRUE (user->messages[0].startsWith (name.quoted())) << "not refused for its name";
    }
    // Searches for folders too, and recursively, since a name such as "A/B" could leave a folder A
    // behind.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
        << "a refused name left a file";
}

TEST_F (PresetMenuTest, SaveTakesNamesThatOnlyLookLikeRefusedOnes)
{
    // Device names inside a longer name, a tilde not at the start, numbers past the devices'.
    for (const auto* name : {"Console", "CON2", "COM10", "LPT", "AUX Send", "My NUL", "A~B", "Lead~",
                             "Nul-Drive", "Hot Core 2", "My Hot Core", "Ambient"})
    {
        // The names all differ, so each save makes a new file and no replace question comes up.
        SCOPED_TRACE (name);
        user->messages.clear();
        user->nameToGive = name;
        chooseFromMenu ("Save Preset...");
        EXPECT_TRUE (user->messages.isEmpty()) << user->messages.joinIntoString ("\n");
        EXPECT_TRUE (folder.getChildFile (juce::String (name) + ".vstpreset").existsAsFile());
    }
}

TEST_F (PresetMenuTest, SaveAsksBeforeReplacingAndKeepsTheFileUnlessTold)
{
    user->nameToGive = "Mine";
    chooseFromMenu ("Vibrato");
    chooseFromMenu ("Save Preset...");
    const auto file = folder.getChildFile ("Mine.vstpreset");
    // Kept as the reference for the refused replacement. The pedal then moves to another preset,
    // so an unwanted write would change these bytes.
    const auto vibrato = bytesOf (file);
    EXPECT_EQ (user->replaceQuestions, 0);

    chooseFromMenu ("Seasick");
    user->replace = false;
    chooseFromMenu ("Save Preset...");
    EXPECT_EQ (user->replaceQuestions, 1);
    EXPECT_EQ (bytesOf (file), vibrato) << "replaced without leave";

    user->replace = true;
    chooseFromMenu ("Save Preset...");
    // The count goes from 1 to 2: leave to replace is asked for again at each save.
    EXPECT_EQ (user->replaceQuestions, 2);
    EXPECT_EQ (bytesOf (file), stateAsPresetFile ("Mine"));
}

TEST_F (PresetMenuTest, SavedPresetIsListedByNameAndLoadsItsValuesBack)
{
    chooseFromMenu ("Dynamo Ensemble");
    // Moves one value off the factory preset, so the saved values are not simply those of "Dynamo
    // Ensemble".
    setPlainValue ("field", 0.123f);
    const auto saved = allValues();
    user->nameToGive = "Wide Ensemble";
    chooseFromMenu ("Save Preset...");

    chooseFromMenu ("Reset to Defaults");
    // Without a real change here, the load below could do nothing and still pass.
    ASSERT_NE (allValues(), saved);
    chooseFromMenu ("Wide Ensemble");
    // The maps are compared exactly, so a value must come back from the file as the same float.
    EXPECT_EQ (allValues(), saved);
}

/** What happens to the user's folder while the menu is open. */
struct FolderChange
{
    const char* what;
    std::function<void (const juce::File& folder)> make;
};

// Each round opens the menu, notes the id of "Mine B", changes the folder and only then chooses.
// If ids were places in a fresh listing sorted by name, the first would mean "Mine B" before "Mine
// A" is added and "Mine A" afterwards.
TEST_F (PresetMenuTest, UserPresetChosenIsTheOneTheMenuShowedWhateverTheFolderHoldsByThen)
{
    // Two presets of the user's, of different values.
    chooseFromMenu ("Vibrato");
    user->nameToGive = "Mine B";
    chooseFromMenu ("Save Preset...");
    const auto mineB = allValues();
    chooseFromMenu ("Seasick");
    user->nameToGive = "Mine C";
    chooseFromMenu ("Save Preset...");
    // The two presets must differ, or loading the wrong one would go unseen.
    ASSERT_NE (allValues(), mineB);

    // The rounds share one folder and run in this order: the last deletes the files that the
    // earlier ones added.
    const FolderChange changes[] = {
        {"nothing", [] (const juce::File&) {}},
        {"one added before it", [] (const juce::File& in)
         { factoryFile ("Hot Core").copyFileTo (in.getChildFile ("Mine A.vstpreset")); }},
        {"two added before it",
         [] (const juce::File& in)
         {
             factoryFile ("Hot Core").copyFileTo (in.getChildFile ("Mine A.vstpreset"));
             factoryFile ("Bass Chorus").copyFileTo (in.getChildFile ("A Bass.vstpreset"));
         }},
        {"the one before it deleted",
         [] (const juce::File& in)
         {
             in.getChildFile ("Mine A.vstpreset").deleteFile();
             in.getChildFile ("A Bass.vstpreset").deleteFile();
         }},
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        chooseFromMenu ("Reset to Defaults");
        // Opened by hand, as chooseFromMenu would choose at once and leave no moment to change the
        // folder.
        mouse->rightClick (bodyPoints[0]);
        mouse->pause();
        int mineBItem = 0;
        for (const auto& line : lastMenu)
            if (line.kind == MenuLine::item && line.text == "Mine B")
                mineBItem = line.itemId;
        ASSERT_NE (mineBItem, 0) << "Mine B is not listed";

        change.make (folder);
        pendingChoice (mineBItem);
        EXPECT_EQ (allValues(), mineB) << "another preset loaded";
    }

    // A preset deleted while the menu showed it loads nothing else and says so.
    chooseFromMenu ("Reset to Defaults");
    const auto defaults = allValues();
    mouse->rightClick (bodyPoints[0]);
    mouse->pause();
    int mineBItem = 0;
    for (const auto& line : lastMenu)
        if (line.kind == MenuLine::item && line.text == "Mine B")
            mineBItem = line.itemId;
    ASSERT_NE (mineBItem, 0);
    ASSERT_TRUE (folder.getChildFile ("Mine B.vstpreset").deleteFile());
    // Cleared so that the count below is of this choice's messages only.
    user->messages.clear();
    pendingChoice (mineBItem);
    EXPECT_EQ (allValues(), defaults) << "another preset loaded";
    EXPECT_EQ (user->messages.size(), 1) << "no message that it is gone";
}

/** A file in the user's folder that is not a Halvane preset, and how it is made. */
struct ForeignFile
{
    const char* name;
    // Takes the bytes of a good preset by value, so it may alter them without spoiling the next
    // case.
    std::function<std::vector<char> (std::vector<char> preset)> make;
};

std::vector<ForeignFile> foreignFiles()
{
    return {
        {"text", [] (std::vector<char>) { return std::vector<char>{'h', 'e', 'l', 'l', 'o', '\n'}; }},
        {"empty", [] (std::vector<char>) { return std::vector<char>(); }},
        {"cut short",
         [] (std::vector<char> preset)
         {
             // The front half still begins as a preset does; only the end is missing.
             preset.resize (preset.size() / 2);
             return preset;
         }},
        {"another plug-in's",
         [] (std::vector<char> preset)
         {
             // A '0' becomes '1' and any other digit becomes '0', so the identifier differs
             // whatever it was.
             preset[8 + 31] = preset[8 + 31] == '0' ? '1' : '0'; // the class identifier's last digit
             return preset;
         }},
        {"not a pedal state",
         [] (std::vector<char>)
         {
             // The file around this state is well formed. Only the root tag of the XML inside
             // tells that it is not this pedal's.
             juce::MemoryBlock state;
             juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), state);
             return PedalPresetFile::fileFor (state, "Other");
         }},
    };
}

TEST_F (PresetMenuTest, LoadPresetFileRefusesWhatIsNoPresetOfThisPedalAndChangesNothing)
{
    // Some of the refused files are made from "Hot Core", so the pedal holds another preset:
    // values taken from such a file would then show.
    chooseFromMenu ("Bass Chorus");
    const auto before = allValues();
    const auto preset = bytesOf (factoryFile ("Hot Core"));

    for (const auto& foreign : foreignFiles())
    {
        SCOPED_TRACE (foreign.name);
        const auto bytes = foreign.make (preset);
        user->fileToChoose = folder.getChildFile (juce::String (foreign.name) + ".vstpreset");
        ASSERT_TRUE (user->fileToChoose.replaceWithData (bytes.data(), bytes.size()));
        user->messages.clear();
        // Notices a write of the value already held, which comparing the values before and after
        // would miss.
        ParameterRecorder field (parameter ("field"));

        chooseFromMenu ("Load Preset File...");

        EXPECT_EQ (user->messages.size(), 1) << "no refusal shown";
        EXPECT_TRUE (field.takeEvents().empty()) << "a value was touched";
        EXPECT_EQ (allValues(), before);
    }

    // The same command must accept a good file, which shows that the refusals above come from the
    // files and not from the command.
    user->fileToChoose = factoryFile ("Hot Core");
    chooseFromMenu ("Load Preset File...");
    EXPECT_FLOAT_EQ (plainValue ("flux"), 0.92f) << "a good file did not load";
}

TEST_F (PresetMenuTest, UserFolderHoldingJunkListsOnlyThisPedalsOwnPresets)
{
    const auto preset = bytesOf (factoryFile ("Hot Core"));
    for (const auto& foreign : foreignFiles())
    {
        const auto bytes = foreign.make (preset);
        folder.getChildFile (juce::String (foreign.name) + ".vstpreset")
            .replaceWithData (bytes.data(), bytes.size());
    }
    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
    // A folder with the preset extension: matching the name alone would list it.
    folder.getChildFile ("Folder.vstpreset").createDirectory();
    // A factory preset's name is already in the menu, so its copy here must not appear again among
    // the user's.
    factoryFile ("Hot Core").copyFileTo (folder.getChildFile ("Hot Core.vstpreset")); // installed beside
    factoryFile ("Seasick").copyFileTo (folder.getChildFile ("My Seasick.vstpreset"));

    mouse->rightClick (bodyPoints[1]);
    juce::StringArray listed;
    bool inUserSection = false;
    for (const auto& line : lastMenu)
    {
        // Any heading or separator decides the section anew. "Your Presets" turns collecting on,
        // and the separator after it turns it off, so the commands below are not taken for
        // presets.
        if (line.kind != MenuLine::item)
            inUserSection = line.kind == MenuLine::heading && line.text == "Your Presets";
        else if (inUserSection)
            listed.add (line.text);
    }
    EXPECT_EQ (listed, juce::StringArray ("My Seasick"));
}
} // namespace presetMenuTest

namespace presetMenuTest
{
/** The framework's own pop-up menu, as it opens inside the window, clicked with the mouse. */
class FrameworkPresetMenuTest : public EditorFixture
{
protected:
    // Nothing of the menu is replaced here, so opening, layout and clicks are the framework's own.
    void SetUp() override
    {
        openEditor();
        showOnScreen();
        // As a click in the window gives it the focus under a window manager, which this test's
        // display has not.
        editor->getPeer()->grabFocus();
        MessageLoop::runFor (100);
        mouse.emplace (*editor);
    }

    /** The menu's window: the editor's child, besides the skin, that holds lines (the resizer
        corner holds none), once it has opened. */
    juce::Component* findOpenMenu() const
    {
        for (auto* child : editor->getChildren())
            if (child != &skin() && child->isVisible() && child->getNumChildComponents() > 0)
                return child;
        return nullptr;
    }

    std::optional<MouseDriver> mouse;
};

TEST_F (FrameworkPresetMenuTest, OpensInsideTheWindowAndItsSecondLineLoadsTheFirstPreset)
{
    mouse->rightClick ({20, 20});
    mouse->pause();
    juce::Component* menu = nullptr;
    // The condition stores what it finds, so the menu is at hand once the wait succeeds.
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return (menu = findOpenMenu()) != nullptr; }, 2000))
        << "no menu opened in the window";
    // Its lines are its children, top to bottom: the heading "Coil", then the first preset. The
    // mouse moves onto that line at once, as a user's hand does.
    std::vector<juce::Component*> lines (menu->getChildren().begin(), menu->getChildren().end());
    // The order of children need not be their order on the screen, so they are sorted by height in
    // the menu.
    std::sort (lines.begin(), lines.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    ASSERT_GE (lines.size(), 2u);
    // The driver takes positions in the window's pixels, so the line's centre is converted from
    // the line's own coordinates.
    const auto firstPreset = editor->getLocalPoint (lines[1], lines[1]->getLocalBounds().getCentre());
    EXPECT_LE (menu->getPosition().getDistanceFrom ({20, 20}), 4)
        << "the menu did not open where the click was";
    mouse->moveTo (firstPreset);
    MessageLoop::runFor (300); // the menu ignores clicks that come the moment it opens
    ASSERT_NE (findOpenMenu(), nullptr) << "the menu closed by itself";
    mouse->click (firstPreset);
    // The result is not needed here: the last check of the test fails if the menu is still open.
    MessageLoop::runUntil ([&] { return findOpenMenu() == nullptr; }, 2000);

    const auto& preset = processor->definition.presets.front();
    for (const auto& [id, value] : preset.values)
        EXPECT_FLOAT_EQ (plainValue (id), value) << id;
    EXPECT_EQ (findOpenMenu(), nullptr) << "the menu stayed open";
}
} // namespace presetMenuTest

namespace presetMenuTest
{
/** The window's own dialogs, answered by pressing their buttons. */
class PresetDialogsTest : public FrameworkPresetMenuTest
{
protected:
    // Looks only among the editor's direct children, so a dialog opened as a desktop window of its
    // own counts as not found.
    juce::AlertWindow* findDialog() const
    {
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<juce::AlertWindow*> (child);
                dialog != nullptr && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // triggerClick posts the click to the message queue. The answer comes only once the queue
    // runs, so callers wait with MessageLoop::runUntil.
    static void press (juce::AlertWindow& dialog, const juce::String& buttonText)
    {
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getButtonText() == buttonText)
                return button->triggerClick();
        FAIL() << "the dialog has no button " << buttonText;
    }
};

TEST_F (PresetDialogsTest, QuestionsAndMessagesShowInsideTheWindowAndAnswerWithTheirButtons)
{
    PresetDialogs dialogs (skin());

    // An optional tells "not answered yet" from an answer; for the replace question below, that
    // separates no answer from false.
    std::optional<juce::String> name;
    dialogs.askPresetName ([&] (juce::String answer) { name = answer; });
    auto* prompt = findDialog();
    ASSERT_NE (prompt, nullptr) << "no name prompt inside the window";
    prompt->getTextEditor ("name")->setText ("My Lead");
    press (*prompt, "Save");
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return name.has_value(); }, 2000)) << "no answer";
    EXPECT_EQ (*name, "My Lead");

    std::optional<bool> replace;
    dialogs.askToReplace ("My Lead", [&] (bool answer) { replace = answer; });
    auto* question = findDialog();
    ASSERT_NE (question, nullptr) << "no replace question inside the window";
    // Cancelling must answer false, not stay silent.
    press (*question, "Cancel");
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return replace.has_value(); }, 2000)) << "no answer";
    EXPECT_FALSE (*replace);

    dialogs.showMessage ("Cannot Load Preset", "Junk.vstpreset cannot be loaded: it is no VST3 preset.");
    auto* message = findDialog();
    ASSERT_NE (message, nullptr) << "no message inside the window";
    EXPECT_EQ (message->getName(), "Cannot Load Preset");
    press (*message, "OK");
    // A message calls nothing back, so its disappearance is the only sign that the button worked.
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return findDialog() == nullptr; }, 2000))
        << "the message stayed";
}
} // namespace presetMenuTest

namespace presetMenuTest
{
/** One of the window's questions or messages, asked with an answer that counts itself. */
struct OpenDialog
{
    const char* what;
    // Adds one to answers for each answer given. A message leaves it alone, as it has none to
    // give.
    std::function<void (PresetDialogs&, int& answers)> open;
};

std::vector<OpenDialog> openDialogs()
{
    return {
        {"name prompt", [] (PresetDialogs& dialogs, int& answers)
         { dialogs.askPresetName ([&answers] (juce::String) { ++answers; }); }},
        {"replace question", [] (PresetDialogs& dialogs, int& answers)
         { dialogs.askToReplace ("Mine", [&answers] (bool) { ++answers; }); }},
        {"message",
         [] (PresetDialogs& dialogs, int&) { dialogs.showMessage ("Cannot Save Preset", "Full."); }},
        {"question asked over a message",
         [] (PresetDialogs& dialogs, int& answers)
         {
             // Two windows are open at once here, and both have to go with the dialogs.
             dialogs.showMessage ("Cannot Save Preset", "Full.");
             dialogs.askPresetName ([&answers] (juce::String) { ++answers; });
         }},
    };
}

TEST_F (PresetDialogsTest, DialogsGoneWhileAQuestionIsOpenAnswerNothingAndLeaveNoWindow)
{
    for (const auto& dialog : openDialogs())
    {
        SCOPED_TRACE (dialog.what);
        // Held by pointer so that the test can destroy it while its question is open. The counter
        // is captured by reference and outlives that moment.
        auto dialogs = std::make_unique<PresetDialogs> (skin());
        int answers = 0;
        dialog.open (*dialogs, answers);
        ASSERT_NE (findDialog(), nullptr) << "nothing opened";

        dialogs.reset();
        // The framework's modal manager ends the gone window's modal state later, on the queue.
        MessageLoop::runFor (200);

        EXPECT_EQ (answers, 0) << "an answer came from a window that is gone";
        EXPECT_EQ (findDialog(), nullptr);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST_F (PresetDialogsTest, EditorClosedWhileTheMenusQuestionIsOpenLeavesNothingToAnswer)
{
    // The editor's own menu, with its own dialogs: the name prompt open, then the window closed.
    struct Closing
    {
        const char* what;
        bool processorToo;
    };
    for (const auto& closing :
         {Closing{"the editor", false}, Closing{"the editor, then the processor", true}})
    {
        SCOPED_TRACE (closing.what);
        // The first round closed the editor, so the second builds a new one together with its
        // processor and mouse.
        if (editor == nullptr)
            SetUp();
        skin().getPresetMenu().choose (PresetMenu::savePresetItem);
        ASSERT_NE (findDialog(), nullptr) << "no name prompt";

        // The editor goes before the processor it belongs to, the order JUCE requires.
        closeEditor();
        if (closing.processorToo)
            processor.reset();
        // Runs what is still queued, so that a late callback into the closed window would show up
        // here.
        MessageLoop::runFor (200);

        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

// Runs audio on its own thread while the message thread steps through the presets, then checks
// what the guard counted on the audio side.
TEST_F (PresetMenuTest, AudioThreadNeitherAllocatesNorLocksNorWaitsWhilePresetsLoad)
{
    constexpr int blockSize = 256;
    processor->prepareToPlay (48000.0, blockSize);
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    // Plain integers are enough: the audio thread writes them before it ends, and they are read
    // only after join.
    int allocations = 0;
    int locks = 0;

    // Until the join below, this body must use EXPECT and not ASSERT. An early return would
    // destroy a thread that can still be joined, which ends the whole program.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // Made after the buffers, so that their own allocations come before it.
            const RealtimeGuard guard;
            while (running.load())
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
            allocations = guard.allocations();
            locks = guard.locks();
        });

    // Waits for at least eleven blocks, so the audio is well under way before the first preset is
    // chosen.
    MessageLoop::runUntil ([&] { return blocks.load() > 10; }, 2000);
    for (const auto& preset : processor->definition.presets)
    {
        // The wait below asks for three more blocks than this: from 40 it goes on until 43. More
        // than one is needed, as a block may already have been under way.
        const auto before = blocks.load();
        chooseFromMenu (preset.name);
        // The audio goes on while the values change: it never waits for the message thread.
        EXPECT_TRUE (MessageLoop::runUntil ([&] { return blocks.load() > before + 2; }, 2000)) << preset.name;
    }
    chooseFromMenu ("Reset to Defaults");
    running = false;
    // The thread has to be finished before releaseResources, which must not run beside
    // processBlock, and before its counts are read.
    audio.join();
    processor->releaseResources();

    EXPECT_EQ (allocations, 0) << "the audio thread allocated";
    EXPECT_EQ (locks, 0) << "the audio thread took a lock";
}
} // namespace presetMenuTest

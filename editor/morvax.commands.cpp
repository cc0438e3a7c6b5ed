/*
 * Carries out the option menu's commands. runCommand() finds the instrument and the graphics
 * context, fills the shared start folders once and hands over to a CommandRun that lives for that
 * one command. Its run() sorts the command by table: rows of kQuestions need a yes before
 * answerYes() acts, rows of kFileDialogs need a path before choose() acts, and the rest goes
 * straight to plain(). A command with a question or dialog therefore needs both its table row and
 * its action in the matching switch. Failed loads, saves and INI writes end in a message box.
 */
#include "editor/morvax.commands.h"

#include "core/morvax.h"
#include "platform/graphics/icontrol.h"
#include "platform/graphics/igraphics.h"

#include <cstring>
#include <string>

using iplug::igraphics::EFileAction;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;

WDL_String pathToPrograms;
WDL_String pathToStartUp;

namespace {

bool foldersMade = false;

// A message's formatted part is cut to this many characters.
constexpr size_t kMaxMessage = 1024;
// The default name of "Save Program": 63 characters and the terminator.
constexpr size_t kNameBuffer = 64;
// Stands in the name field when a folder is wanted; choose() then keeps only the folder part of
// the path.
const char* const kFolderFormName = "[file name is ignored]";

// The text with "%s" replaced by `path`, cut to whole characters. The path
// is never read as a format.
std::string withPath(const char* text, const WDL_String& path)
{
    std::string out = text;
    // Only the first "%s" is replaced, and nothing is formatted, so a path holding percent signs
    // comes out unchanged.
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, path.str());
    if (out.size() > kMaxMessage) {
        std::string cut(kMaxMessage + 1, '\0');
        copyWholeCharacters(cut.data(), cut.size(), out.c_str());
        // Assigning through c_str() drops the zero bytes left after the terminator, which would
        // otherwise count as text.
        out = cut.c_str();
    }
    return out;
}

struct Question {
    int command;
    const char* text; // "%s": the path the command acts on
    const char* caption;
};

const char* const kOverwriteProgram = "Do you really want to overwrite the current program?";
const char* const kOverwriteAll = "Do you really want to overwrite all programs?";

// Bank commands are numbered as a base plus the bank; answerYes() subtracts the base to get the
// bank back.
constexpr int restoreProgram(Properties::FactoryBank bank)
{
    return File::CmdRestoreFactoryProgram + int(bank);
}

constexpr int restoreSounds(Properties::FactoryBank bank)
{
    return File::CmdRestoreFactorySounds + int(bank);
}

// A command listed here runs only after a yes. Its action belongs in answerYes(), whose default
// takes any command without a case for a factory restore.
const Question kQuestions[] = {
    {File::CmdPasteProgram, kOverwriteProgram, "Paste Program"},
    {File::CmdInitProgram, "Do you really want to initialize the current program?", "Initialize Program"},
    {File::CmdLoadStartupBank, "The Startup Bank is:\n%s\n\nDo you really want to reload all programs?",
     "Load Startup Bank"},
    {File::CmdUnselectStartupBank, "The Startup Bank is:\n%s\n\nDo you really want to unselect it?",
     "Unselect Startup Bank"},
    {File::CmdReloadConfig, "The INI configuration file is:\n%s\n\nDo you really want to reload it?",
     "Reload Configuration"},
    {File::CmdSaveConfig, "The INI configuration file is:\n%s\n\nDo you really want to overwrite it?",
     "Save Configuration"},
    {restoreProgram(Properties::Kavor9Bank), kOverwriteProgram,
     "Restore Original Kavor-9 Factory Program"},
    {restoreProgram(Properties::BrasswickBank), kOverwriteProgram,
     "Restore Brasswick's Factory Program"},
    {restoreProgram(Properties::SolvaneBank), kOverwriteProgram,
     "Restore Solvane's Factory Program"},
    {restoreSounds(Properties::Kavor9Bank), kOverwriteAll,
     "Restore Original Kavor-9 Factory Sounds"},
    {restoreSounds(Properties::BrasswickBank), kOverwriteAll,
     "Restore Brasswick's Factory Sounds"},
    {restoreSounds(Properties::SolvaneBank), kOverwriteAll, "Restore Solvane's Factory Sounds"},
};

struct FileDialog {
    int command;
    EFileAction action;
    const char* extension;
};

const FileDialog kFileDialogs[] = {
    {File::CmdSaveProgram, EFileAction::Save, "fxp"},
    {File::CmdSaveBank, EFileAction::Save, "fxb"},
    {File::CmdSelectStartupBank, EFileAction::Open, "fxb"},
    {File::CmdProgramPath, EFileAction::Save, " "},
    {File::CmdLoadProgram, EFileAction::Open, "fxp"},
    {File::CmdLoadBank, EFileAction::Open, "fxb"},
};

// The row of a command table for `command`, or none.
template <typename Row, size_t N>
const Row* rowFor(const Row (&table)[N], int command)
{
    for (const Row& row : table)
        if (row.command == command)
            return &row;
    return nullptr;
}

// One command's run: the instrument, the context that shows its boxes, and
// the dialog's start folder, which starts as the home folder every time.
class CommandRun {
public:
    CommandRun(Morvax& plug, IGraphics& ui) : plug(plug), ui(ui), folder(plug.homePath) {}

    void run(int command)
    {
        if (const Question* q = rowFor(kQuestions, command)) {
            if (ask(*q))
                answerYes(command);
        } else if (const FileDialog* d = rowFor(kFileDialogs, command)) {
            WDL_String path = prompt(*d);
            // An empty name from the dialog ends the command before anything is changed, the
            // shared folders included.
            if (path.GetLength() > 0)
                choose(command, path);
        } else {
            plain(command);
        }
    }

private:
    bool ask(const Question& q)
    {
        const WDL_String& path = q.command == File::CmdReloadConfig || q.command == File::CmdSaveConfig
                                     ? plug.iniPath
                                     : plug.startupBankPath;
        const std::string text = withPath(q.text, path);
        return ui.ShowMessageBox(text.c_str(), q.caption, IGraphics::kMB_YESNO) == IGraphics::kYES;
    }

    void tell(const std::string& text, const char* caption)
    {
        ui.ShowMessageBox(text.c_str(), caption, IGraphics::kMB_OK);
    }
    void cannotLoad() { tell("Cannot load file!", "Error"); }
    void cannotSave() { tell("Cannot save file!", "Error"); }
    // The INI writers report a failed write; the user hears of it.
    void wrote(bool ok)
    {
        if (!ok)
            tell(withPath("The INI configuration file could not be written:\n%s", plug.iniPath),
                 "Problem with INI File");
    }

    void answerYes(int command)
    {
        switch (command) {
        case File::CmdPasteProgram: plug.pastePreset(); break;
        case File::CmdInitProgram: plug.initPreset(); break;
        case File::CmdLoadStartupBank:
            if (!plug.LoadBankFromFXB(plug.startupBankPath.Get()))
                cannotLoad();
            break;
        case File::CmdUnselectStartupBank: wrote(plug.unsetStartupFxb()); break;
        case File::CmdReloadConfig: reloadConfig(); break;
        case File::CmdSaveConfig: wrote(plug.saveConfig(-1)); break;
        default:
            // Only the restore commands get here. The sounds are tested first, which relies on
            // their numbers lying above those of the program restores.
            if (command >= File::CmdRestoreFactorySounds)
                plug.restoreFactorySounds(Properties::FactoryBank(command - File::CmdRestoreFactorySounds));
            else
                plug.restoreFactoryProgram(Properties::FactoryBank(command - File::CmdRestoreFactoryProgram));
        }
    }

    void reloadConfig()
    {
        switch (plug.loadConfig()) {
        case Synth::kConfigMissing: tell("The INI file does not exist.", "Problem with INI File"); break;
        // Not read at all: saying nothing would pass for a reload.
        case Synth::kConfigRefused: tell("The INI file cannot be read.", "Problem with INI File"); break;
        default: break;
        }
    }

    WDL_String prompt(const FileDialog& d)
    {
        // In and out: the dialog starts with this name and leaves the chosen path in it. The load
        // and startup dialogs start with none.
        WDL_String name;
        if (d.command == File::CmdSaveProgram)
            name.Set(defaultProgramName().c_str());
        else if (d.command == File::CmdSaveBank)
            name.Set("Morvax");
        else if (d.command == File::CmdProgramPath)
            name.Set(kFolderFormName);
        // The home folder set by the constructor survives only for the program-path command while
        // no program folder is known; saves and loads take pathToPrograms even when it is empty.
        if (d.command == File::CmdSelectStartupBank)
            folder = pathToStartUp;
        else if (d.command != File::CmdProgramPath || pathToPrograms.GetLength() > 0)
            folder = pathToPrograms;
        ui.PromptForFile(name, folder, d.action, d.extension);
        return name;
    }

    // The current program's name, bounded to the name buffer by whole
    // characters, with the characters no file name may hold replaced.
    std::string defaultProgramName() const
    {
        char name[kNameBuffer];
        copyWholeCharacters(name, sizeof name, plug.GetPresetName(plug.GetCurrentPresetIdx()));
        // Cut first, replace second: each replacement is one byte for one byte, so the length
        // stays within the buffer. "A/B: Lead" becomes "A_B_ Lead".
        replaceIllegalFileChar(name);
        return name;
    }

    void choose(int command, const WDL_String& path)
    {
        const char* file = path.Get();
        switch (command) {
        case File::CmdSaveProgram:
        case File::CmdSaveBank: {
            // Stores the edited values in the current program first; the file is written from the
            // stored programs and would otherwise miss the latest edits.
            plug.ModifyCurrentPreset();
            const bool saved = command == File::CmdSaveProgram ? plug.SavePresetAsFXP(file) : plug.SaveBankAsFXB(file);
            // The folder moves before the result is looked at, so the next dialog starts here even
            // after a failure.
            makeNewFilePath(pathToPrograms, path);
            if (!saved)
                cannotSave();
            break;
        }
        case File::CmdLoadProgram:
        case File::CmdLoadBank: {
            const bool loaded =
                command == File::CmdLoadProgram ? plug.LoadPresetFromFXP(file) : plug.LoadBankFromFXB(file);
            makeNewFilePath(pathToPrograms, path);
            if (!loaded)
                cannotLoad();
            break;
        }
        case File::CmdSelectStartupBank: {
            const bool stored = plug.setStartupFxb(file);
            makeNewFilePath(pathToStartUp, path);
            wrote(stored);
            break;
        }
        case File::CmdProgramPath:
            // The order matters: storeProgramPath() is given the shared folder, which must hold
            // the new one by then.
            makeNewFilePath(pathToPrograms, path);
            wrote(plug.storeProgramPath(&pathToPrograms));
            break;
        default: break;
        }
    }

    void plain(int command)
    {
        switch (command) {
        case File::CmdCopyProgram: plug.copyPreset(); break;
        case File::CmdShowAllParameters:
        case File::CmdOpenAltView:
            toggle(command == File::CmdShowAllParameters ? plug.showParameters : plug.openAltView, command);
            ui.SetAllControlsDirty();
            break;
        case File::CmdMidiThru: toggle(plug.midiThru, command); break;
        case File::CmdIgnoreProgramChange: toggle(plug.ignoreProgramChange, command); break;
        case File::CmdSaveWindowSize: saveWindowSize(); break;
        case File::CmdCheckForUpdate: plug.checkVersionAgainstWeb(); break;
        default: break;
        }
    }

    void toggle(std::atomic<bool>& setting, int command)
    {
        // The flip comes first, as saveConfig() gets only the command's number and not the value.
        // If the write fails, the user is told and the setting keeps its new value.
        setting.store(!setting.load());
        wrote(plug.saveConfig(command));
    }

    void saveWindowSize()
    {
        if (!plug.saveConfig(File::CmdSaveWindowSize)) {
            wrote(false);
            return;
        }
        tell(withPath("The current window size was saved to the INI configuration file:\n%s", plug.iniPath),
             "Save Window Size");
    }

    Morvax& plug;
    IGraphics& ui;
    WDL_String folder;
};

} // namespace

void forgetCommandFoldersForTesting()
{
    foldersMade = false;
    pathToPrograms.Clear();
    pathToStartUp.Clear();
}

void runCommand(IGEditorDelegate* delegate, IControl* control, File::Command command)
{
    auto* plug = dynamic_cast<Morvax*>(delegate);
    // A null control counts as having no context; without an instrument or a context the command
    // is dropped silently.
    IGraphics* ui = control ? control->GetUI() : nullptr;
    if (!plug || !ui)
        return;
    // Filled before the run, since prompt() reads the folders. Programs start in the instrument's
    // program path, startup banks in its home folder.
    if (!foldersMade) {
        pathToPrograms = plug->programPath;
        pathToStartUp = plug->homePath;
        foldersMade = true;
    }
    CommandRun(*plug, *ui).run(command);
}

void replaceIllegalFileChar(char* text)
{
    // A null text is left alone. The loop stops before the terminator, which strchr() would find
    // too. The bytes of multi-byte UTF-8 characters are all above 0x7F and so never match.
    for (; text && *text; ++text)
        if (std::strchr("\"*/:<>?\\|", *text))
            *text = '_';
}

void makeNewFilePath(WDL_String& folder, const WDL_String& path)
{
    const std::string& p = path.str();
    const size_t cut = p.size() > 1 ? p.find_last_of("/\\") : std::string::npos;
    // "/banks/a.fxb" gives "/banks", while "/a.fxb" is cut at index 0 and gives an empty folder,
    // as does a name without a separator.
    folder.Set(cut == std::string::npos || cut == 0 ? "" : p.substr(0, cut).c_str());
}

void copyWholeCharacters(char* out, size_t size, const char* text)
{
    if (size == 0)
        return;
    size_t n = text ? std::strlen(text) : 0;
    // With size 4 and the bytes 61 62 C3 A9, n becomes 3; byte 3 is a continuation byte, so n
    // drops to 2, where C3 starts the cut character, and "ab" is copied.
    if (n > size - 1) {
        n = size - 1;
        // Back off over continuation bytes to the start of the cut character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    // n is 0 for a null text, which must not reach memcpy().
    if (n)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

/*
 * Checks the menu's item list and the round trip of popups without a window system. A control's
 * request for a menu or a text entry is only stored; the next onTimer() hands it to the presenter,
 * here a lambda standing in for the window, and passes the answer to the control. The presenter
 * must therefore be set before the tick, and results are read after it.
 */
#include "platform/graphics/ibknob_control.h"
#include "platform/graphics/ipopup_menu.h"
#include "support/graphics_fixture.h"

using namespace iplug::igraphics;

namespace {

// Pops up its menu or a text entry, and records what came back.
struct Asker : IControl {
    IPopupMenu menu;
    std::vector<std::string> outcomes;
    explicit Asker(int param = kNoParameter) : IControl(IRECT(10, 10, 50, 30), param) {}
    void OnPopupMenuSelection(IPopupMenu* chosen, int valIdx) override
    {
        // Reads as title:chosen/valIdx, so "sub:1/3" is the second item of "sub", asked for with
        // value index 3.
        outcomes.push_back(chosen ? std::string(chosen->GetTitle()) + ":" + std::to_string(chosen->GetChosenItemIdx()) +
                                        "/" + std::to_string(valIdx)
                                  : "dismissed");
        // The base class turns the choice into a parameter change, which
        // AChosenItemSetsASteppedParameter depends on.
        IControl::OnPopupMenuSelection(chosen, valIdx);
    }
    void OnTextEntryCompletion(const char* str, int) override { outcomes.push_back(str); }
    void Draw(IGraphics&) override {}
};

} // namespace

TEST(PopupMenu, ItemsSubmenusFlagsAndChecks)
{
    IPopupMenu m("", 0, false);
    auto* bank = new IPopupMenu("bank 1");
    bank->AddItem("11: Init");
    bank->AddItem("12: Brass", -1, IPopupMenu::Item::kChecked);
    m.AddItem("11 - 18", bank);
    m.AddSeparator();
    // Position 0 inserts in front of the items already there, so "11 - 18" moves to 1 and the
    // separator to 2.
    m.AddItem("first", 0, IPopupMenu::Item::kDisabled);
    ASSERT_EQ(m.NItems(), 3);
    EXPECT_STREQ(m.GetItem(0)->GetText(), "first");
    EXPECT_FALSE(m.GetItem(0)->GetEnabled());
    EXPECT_EQ(m.GetItem(1)->GetSubmenu(), bank);
    EXPECT_TRUE(m.GetItem(2)->GetIsSeparator());
    EXPECT_EQ(m.GetItem(3), nullptr);
    EXPECT_EQ(m.GetItem(-1), nullptr);
    bank->CheckItem(0, true);
    EXPECT_TRUE(bank->GetItem(0)->GetChecked());
    EXPECT_FALSE(bank->GetItem(1)->GetChecked()); // single check
    // Clearing also resets the chosen index to -1. The submenu is not touched from here on.
    m.Clear();
    EXPECT_EQ(m.NItems(), 0);
    EXPECT_EQ(m.GetChosenItemIdx(), -1);
}

class PopupTest : public GraphicsTest {};

TEST_F(PopupTest, AMenuReturnsAtOnceAndItsChoiceArrivesAtTheNextTick)
{
    auto* asker = static_cast<Asker*>(g.AttachControl(new Asker));
    asker->menu.AddItem("a");
    asker->menu.AddItem("b", new IPopupMenu("sub"));
    asker->menu.GetItem(1)->GetSubmenu()->AddItem("b1");
    asker->menu.GetItem(1)->GetSubmenu()->AddItem("b2");
    IRECT shownAt;
    g.setMenuPresenter([&](IPopupMenu& m, const IRECT& at) {
        shownAt = at;
        IPopupMenu* sub = m.GetItem(1)->GetSubmenu();
        // The answer is the menu that directly holds the chosen item, with its index set, and not
        // the root that was shown.
        sub->SetChosenItemIdx(1);
        return sub;
    });
    g.Resize(200, 100, 0.5f, false);
    // The rectangle is in layout points; at scale 0.5 the presenter sees (20, 10).
    g.CreatePopupMenu(*asker, asker->menu, IRECT(40, 20, 40, 20), 3);
    EXPECT_TRUE(asker->outcomes.empty());
    g.onTimer();
    EXPECT_EQ(asker->outcomes, (std::vector<std::string>{"sub:1/3"}));
    EXPECT_EQ(shownAt, IRECT(20, 10, 20, 10));
    g.onTimer(); // shown once
    EXPECT_EQ(asker->outcomes.size(), 1u);
}

TEST_F(PopupTest, ADismissedMenuReportsNoneAndAGoneControlHearsNothing)
{
    auto* asker = static_cast<Asker*>(g.AttachControl(new Asker));
    // A null answer means the menu was dismissed, and the control is told so.
    g.setMenuPresenter([](IPopupMenu&, const IRECT&) { return nullptr; });
    g.CreatePopupMenu(*asker, asker->menu, IRECT());
    g.onTimer();
    EXPECT_EQ(asker->outcomes, (std::vector<std::string>{"dismissed"}));
    g.CreatePopupMenu(*asker, asker->menu, IRECT());
    // The pending request refers to a control that is gone, so the tick must drop it. The asker
    // cannot be looked at any more; getting through onTimer() is the check.
    g.RemoveAllControls(); // the editor closed before the menu showed
    g.onTimer();
}

TEST_F(PopupTest, AChosenItemSetsASteppedParameter)
{
    delegate.GetParam(2)->InitInt("v", 0, 0, 7);
    auto* asker = static_cast<Asker*>(g.AttachControl(new Asker(2)));
    g.setMenuPresenter([](IPopupMenu& m, const IRECT&) {
        // The chosen index becomes the parameter's value directly: item 5 of a range 0 to 7 gives
        // 5.
        m.SetChosenItemIdx(5);
        return &m;
    });
    g.CreatePopupMenu(*asker, asker->menu, IRECT());
    g.onTimer();
    EXPECT_EQ(delegate.GetParam(2)->Int(), 5);
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"begin 2", "perform 2", "end 2"}));
}

TEST_F(PopupTest, TextEntryIsCutToTheControlsLengthInCharacters)
{
    auto* asker = static_cast<Asker*>(g.AttachControl(new Asker));
    // The typed "h\xC3\xA9llo" has five characters in six bytes. Cutting to four characters keeps
    // five bytes; cutting to four bytes would lose an l too.
    asker->SetTextEntryLength(4);
    std::string offered;
    std::string typed = "h\xC3\xA9llo";
    g.setTextEntryPresenter([&](const IText&, const IRECT&, const std::string& initial, int, std::string& out) {
        offered = initial;
        out = typed;
        return !typed.empty();
    });
    g.CreateTextEntry(*asker, IText(), asker->GetRECT(), "Brass");
    g.onTimer();
    // The limit applies to what is typed: the initial text, five characters long, is offered
    // whole.
    EXPECT_EQ(offered, "Brass");
    typed = ""; // cancelled
    g.CreateTextEntry(*asker, IText(), asker->GetRECT(), "Brass");
    g.onTimer();
    // The cancelled second entry adds no outcome, not even an empty one.
    EXPECT_EQ(asker->outcomes, (std::vector<std::string>{"h\xC3\xA9ll"}));
}

TEST_F(PopupTest, ARightClickOnAKnobAsksForItsValueAsText)
{
    delegate.GetParam(1)->InitDouble("cutoff", 0.0, 0.0, 100.0, 0.1);
    g.AttachControl(new IBKnobControl(0, 0, IBitmap(), 1));
    // Without a bitmap the knob has no size of its own, so it needs a rectangle before a click can
    // hit it.
    g.GetControl(0)->SetRECT(IRECT(0, 0, 50, 50));
    std::string offered, typed = "42";
    g.setTextEntryPresenter([&](const IText&, const IRECT&, const std::string& initial, int, std::string& out) {
        offered = initial;
        out = typed;
        return true;
    });
    send(PointerEvent::Down, 10, 10, 3);
    send(PointerEvent::Up, 10, 10, 3);
    g.onTimer();
    // The value is offered with one decimal, matching the parameter's step of 0.1.
    EXPECT_EQ(offered, "0.0");
    EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 42.0);
    typed = "loud"; // no number: the value stays
    send(PointerEvent::Down, 10, 10, 3);
    send(PointerEvent::Up, 10, 10, 3);
    g.onTimer();
    EXPECT_DOUBLE_EQ(delegate.GetParam(1)->Value(), 42.0);
}

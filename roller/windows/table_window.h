// The Table window of brindice: rolls that prove themselves as they are
// posted, at a table whose players pledged the heads of their roll chains and
// whose game master draws each word from a word chain (table.h). It is not
// modal, like the roll log: Ctrl+T in the main window opens it, and so does
// "Table" in the rows' context menus.
//
// The player's side makes a pledge for a name, joins the game master's table
// line (refusing one of another game master, or whose word does not follow
// from the last one joined), and rolls dice notation (Enter in the notation
// box rolls); once fewer than 50 rolls are left to the pledge it says how
// many, and after roll 999 it asks for a new pledge. A key of version 1 that
// the store still holds can be revealed, and its reveal line is shown again
// until a new pledge is made. The game master's side draws table line #1 of a
// new table for the pasted pledge lines, the next word for a new scene (the
// pledges read anew, so a late player joins), rolls in secret under the
// secret rolls' own name and opens those rolls later, and checks a pasted
// chat log as brindice-check --verify does. Every step goes through
// TableSteps, which stores what it did before the window shows it; on
// opening, the window shows what the store keeps, so a roller that was
// killed goes on where it stopped.
//
// Beside each notation box an "Odds" button opens the Odds window
// (odds_window.h) on the box's text; Ctrl+D opens it as it stands.
//
// Every result is shown, copied, added to the roll log (for the rolls) and
// spoken in one step; a step refused (a name outside the rule, a notation that
// cannot be read, a line that is not the player's table) says why, beside the
// step and aloud, and changes nothing.
#pragma once

#include "form.h"
#include "table_keys.h"
#include "ui_table_window.h"

#include <QString>

#include <functional>
#include <memory>

class QLineEdit;

namespace roller {

class RollLogModel;

// What a screen reader says for a roll made in the Table window: its number
// at the table (or that it is unpledged, or made in secret), the notation and
// the total, in words that speech keeps (no colons, no hash signs).
QString spokenTableRoll(const TableSteps::Rolled& rolled);
QString spokenSecretRoll(const TableSteps::Rolled& rolled);

class TTable : public frame::Form, public Ui::TTable {
    Q_OBJECT

public:
    explicit TTable(QWidget* parent = nullptr);
    ~TTable() override;

    // Where the keys are kept; the user's data folder (KeyStore::defaultFolder)
    // unless set before the window is first shown.
    void setStoreFolder(const QString& folder);
    QString storeFolder() const;

    // The log that every roll's line joins; none by default.
    void setRollLog(RollLogModel* log) { rollLog_ = log; }

    // Opens the window, showing what the store keeps, or brings it to the front.
    void showTable();

    // Runs between a roll's store and its display (a secret roll's too): tests
    // stop the process there.
    void setAfterRollStored(std::function<void()> hook) { afterRollStored_ = std::move(hook); }

public slots:
    void newPledgeClick();
    void copyPledgeClick();
    void joinTableClick();
    void rollClick();
    void revealKeyClick();
    void drawWordClick();
    void newWordClick();
    void secretRollClick();
    void openSecretClick();
    void checkLogClick();
    void oddsClick();
    void secretOddsClick();
    void closeButtonClick();

private:
    TableSteps& steps();
    // Shows what the store keeps: the pledge in use with its last roll (or a
    // key of version 1 with its reveal line), and the game master's table.
    void showKept();
    void showPlayerMessage(const QString& text);
    void showMasterMessage(const QString& text);
    void copy(const QString& text);
    void addToLog(const QString& line, const QString& spoken);
    // Runs a step; a refusal of the user's input (or a store that cannot be
    // used) is shown by `refused`, anything else goes to the error box. A
    // notation refused puts the cursor of `notation` at its column.
    void step(const std::function<void()>& body, void (TTable::*refused)(const QString&),
              QLineEdit* notation = nullptr);

    QString folder_;
    std::unique_ptr<KeyStore> store_;
    std::unique_ptr<TableSteps> steps_;
    RollLogModel* rollLog_ = nullptr;
    std::function<void()> afterRollStored_;
};

// The program's Table window, made by CreateForm at start-up.
extern TTable* TableWindow;

}  // namespace roller

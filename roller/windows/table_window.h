// The Table window of brindice: rolls that nobody can pick, at a table whose
// players pledged their keys before the game master drew its word (table.h).
// It is not modal, like the roll log: Ctrl+T in the main window opens it, and
// so does "Table" in the rows' context menus.
//
// The player's side makes a pledge for a name, takes the game master's table
// line, rolls dice notation (Enter in the notation box rolls), and reveals the
// key at the end. The game master's side draws the table line for the pasted
// pledge lines, draws a new word for a new scene, and checks a pasted chat log
// as brindice-check --verify does. Every step goes through TableSteps, which
// stores what it did before the window shows it; on opening, the window shows
// what the store keeps (the key, the word in force and the last roll), so a
// roller that was killed goes on where it stopped.
//
// A roll's line is shown, copied, added to the roll log and spoken in one
// step; a step refused (a name outside the rule, a notation that cannot be
// read, a line that is not the player's table) says why, beside the step and
// aloud, and changes nothing.
#pragma once

#include "form.h"
#include "table_keys.h"
#include "ui_table_window.h"

#include <QString>

#include <functional>
#include <memory>

namespace roller {

class RollLogModel;

// What a screen reader says for a roll made in the Table window: its number
// at the table (or that it is unpledged), the notation and the total, in words
// that speech keeps (no colons, no hash signs).
QString spokenTableRoll(const TableSteps::Rolled& rolled);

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

    // Runs between a roll's store and its display: tests stop the process there.
    void setAfterRollStored(std::function<void()> hook) { afterRollStored_ = std::move(hook); }

public slots:
    void newPledgeClick();
    void copyPledgeClick();
    void joinTableClick();
    void rollClick();
    void revealKeyClick();
    void drawWordClick();
    void newWordClick();
    void checkLogClick();
    void closeButtonClick();

private:
    TableSteps& steps();
    // Shows what the store keeps: the current key's name, pledge line and last
    // roll, and the game master's table line.
    void showKept();
    void showPlayerMessage(const QString& text);
    void showMasterMessage(const QString& text);
    void copy(const QString& text);
    // Runs a step; a refusal of the user's input (or a store that cannot be
    // used) is shown by `refused`, anything else goes to the error box.
    void step(const std::function<void()>& body, void (TTable::*refused)(const QString&));

    QString folder_;
    std::unique_ptr<KeyStore> store_;
    std::unique_ptr<TableSteps> steps_;
    RollLogModel* rollLog_ = nullptr;
    std::function<void()> afterRollStored_;
};

// The program's Table window, made by CreateForm at start-up.
extern TTable* TableWindow;

}  // namespace roller

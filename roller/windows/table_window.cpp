/*
 * Runs the Table window. Nearly every button handler hands a body to step, which runs it and turns
 * a refusal from the engine or the store into a sentence on the player's or the game master's
 * side. The bodies that roll, pledge or draw reach the engine through steps(), which builds the
 * key store and TableSteps on first use, then show the returned line, copy it and speak about it.
 * Rolls also join the roll log when one is set. Opening the window reads the store back into the
 * boxes, while bringing an already visible window to the front leaves them as they are.
 */
#include "table_window.h"

#include "accessibility.h"
#include "application.h"
#include "odds_window.h"
#include "roll_log.h"
#include "table_lines.h"
#include "table_log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>
#include <QStringList>

#include <algorithm>
#include <string>

namespace roller {

TTable* TableWindow = nullptr;

namespace {

// Below this many rolls left, the window says how many a pledge has.
constexpr std::uint32_t fewRollsLeft = 50;

// Text from the engine is taken as UTF-8, which is how QString::fromStdString reads it.
QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string typed(const QLineEdit* box)
{
    // Trimmed, so that blanks pasted around a name do not become part of it. The notation boxes
    // are passed on untrimmed instead, since a refused notation's column is used as a position in
    // the box's text.
    return box->text().trimmed().toStdString();
}

// A message of the engine's as a sentence: "a number ... at column 6" ->
// "A number ... at column 6."
QString sentence(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    // The emptiness test guards shown[0], which an empty string does not have. An empty message
    // therefore comes out as a lone full stop.
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    // Added only when missing, so a message that already ends in a full stop does not get two.
    if (!shown.endsWith(QLatin1Char('.')))
        shown += QLatin1Char('.');
    return shown;
}

// A word as messages name it: its number and its first 8 hex digits, as roll
// lines name it (no brackets, which speech says as words).
QString wordName(std::uint32_t number, const table::Word& word)
{
    return QStringLiteral("word #%1, %2").arg(number).arg(fromStd(table::toHex(word)).left(8));
}

QString rollsLeftSentence(std::uint32_t left)
{
    // Meant for 1 or more: both callers deal with a pledge that has no rolls left before they come
    // here.
    return left == 1 ? QStringLiteral("1 roll is left on this pledge.")
                     : QStringLiteral("%1 rolls are left on this pledge.").arg(left);
}

// What the lines of a roll opened say, for the roll log: its number, notation and total.
QString spokenOpened(const std::string& line)
{
    // The opened line is parsed back, because the engine returns opened rolls as text only. A line
    // that holds some other kind of protocol line falls through to the end, as one with no
    // protocol line does.
    try {
        if (const std::optional<table::FoundLine> found = table::findProtocolLine(line)) {
            if (const auto* roll = std::get_if<table::ReadRoll>(&found->line))
                return QStringLiteral("Secret roll %1 opened, %2, total %3")
                    .arg(roll->roll)
                    .arg(fromStd(roll->shown.notation))
                    .arg(roll->shown.total);
        }
    } catch (const table::LineError&) {
        // Not one the roller wrote: said as it is.
    }
    // The fallback keeps the log entry speakable: the raw line is said when no roll could be read
    // from it.
    return fromStd(line);
}

}  // namespace

QString spokenTableRoll(const TableSteps::Rolled& rolled)
{
    // Number 0 marks a roll made without a pledge. Number 12 with notation text 2d6 and total 7
    // gives "Roll 12 at the table, 2d6, total 7"; number 0 gives "Unpledged roll, 2d6, total 7".
    const QString what = rolled.number == 0 ? QStringLiteral("Unpledged roll")
                                            : QStringLiteral("Roll %1 at the table").arg(rolled.number);
    // The three texts go into one arg call, which replaces all markers at once, so a percent sign
    // inside one text is not taken for a marker.
    return QStringLiteral("%1, %2, total %3")
        .arg(what, fromStd(rolled.notation.text()), QString::number(rolled.outcome.total));
}

QString spokenSecretRoll(const TableSteps::Rolled& rolled)
{
    return QStringLiteral("Secret roll %1, %2, total %3")
        .arg(rolled.number)
        .arg(fromStd(rolled.notation.text()), QString::number(rolled.outcome.total));
}

TTable::TTable(QWidget* parent)
    : frame::Form(parent)
{
    setObjectName(QStringLiteral("TableWindow"));
    setupUi(this);
    // Only a key of version 1 is ever revealed; showKept shows the button for one.
    revealKey->hide();
    // Esc closes the window, wherever the focus is in it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // A QShortcut works for its parent's whole window by default, so Esc is caught even while a
    // text box has the focus.
    connect(escape, &QShortcut::activated, this, &TTable::closeButtonClick);
    // Ctrl+D, as in the main window.
    auto* odds = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(odds, &QShortcut::activated, this, [] {
        // The lambda uses nothing of this window; `this` is passed to connect so that the
        // connection ends with the window. runHandler keeps an exception from travelling up into
        // Qt's event code.
        frame::runHandler([] {
            if (OddsWindow)
                OddsWindow->showOdds();
        });
    });
}

// Members are destroyed in reverse order of declaration, so steps_ goes before store_, the store
// it was built on. Keep that order in the class.
TTable::~TTable() = default;

void TTable::setStoreFolder(const QString& folder)
{
    folder_ = folder;
    // Dropping both makes the next steps() open the new folder. steps_ goes first because it was
    // built on *store_. The boxes keep what they show until the window is next opened.
    steps_.reset();
    store_.reset();
}

QString TTable::storeFolder() const
{
    return folder_.isEmpty() ? KeyStore::defaultFolder() : folder_;
}

TableSteps& TTable::steps()
{
    // steps_ alone tells whether both objects exist. It is set last, so if either constructor
    // throws it stays null and the next call tries again from the start. The returned reference is
    // good until setStoreFolder is called.
    if (!steps_) {
        store_ = std::make_unique<KeyStore>(storeFolder());
        steps_ = std::make_unique<TableSteps>(*store_);
    }
    return *steps_;
}

void TTable::showTable()
{
    // Read before show(), which would make the answer true every time.
    const bool opening = !isVisible();
    // A store that cannot be used is answered by step as a message, so the window still opens.
    // Reloading only on opening keeps text that the user is working on in a visible window.
    if (opening)
        step([this] { showKept(); }, &TTable::showPlayerMessage);
    show();
    raise();
    activateWindow();
    // This comes after showKept, which may have filled in the name. With a name present the user
    // can type a notation at once; without one the first thing needed is a name.
    if (opening)
        (nameBox->text().isEmpty() ? nameBox : notationBox)->setFocus();
}

void TTable::showKept()
{
    // Called for its side effect: it creates store_, which the next line uses.
    steps();
    const KeptState kept = store_->load();
    if (const KeptTable* table = kept.table()) {
        // Filled in only when empty, so a name typed before the window was closed is not
        // overwritten. The pledges box below follows the same rule.
        if (masterNameBox->text().isEmpty())
            masterNameBox->setText(fromStd(table->gameMaster));
        masterTableLine->setText(fromStd(tableLineOf(*table)));
        // With the cursor at 0 a line longer than the box shows its start rather than its end.
        masterTableLine->setCursorPosition(0);
        QStringList pledges;
        for (const auto& [name, pledge] : table->pledges)
            pledges << fromStd(table::pledgeLine(name, pledge));
        if (pledgesBox->toPlainText().isEmpty())
            pledgesBox->setPlainText(pledges.join(QLatin1Char('\n')));
        // What the last secret step showed, so that a line that never reached the chat is not lost: the
        // secret line of the newest secret roll while one is not yet opened (an opening opens them all),
        // else the roll lines opened last.
        std::uint32_t lastOpening = 0;
        std::size_t waiting = 0;
        const SecretRoll* newest = nullptr;
        for (const KeptTable& each : kept.tables) {
            for (const SecretRoll& secret : each.secrets) {
                // opened is 0 for a secret roll still closed, otherwise the number of the opening
                // that it belongs to. Values 1, 1, 2, 2, 0 across the tables give lastOpening 2
                // and waiting 1, with newest at the fifth. newest is simply the last closed roll
                // met, so it relies on tables and secrets being kept oldest first.
                lastOpening = std::max(lastOpening, secret.opened);
                if (secret.opened == 0) {
                    ++waiting;
                    newest = &secret;
                }
            }
        }
        QString message = QStringLiteral("Your table as %1 is kept, at word #%2.")
                              .arg(fromStd(table->gameMaster))
                              .arg(table->wordNumber());
        // A closed roll wins over an earlier opening, whatever lastOpening holds. newest points
        // into kept, which lives until the end of this function.
        if (newest != nullptr) {
            secretLines->setPlainText(fromStd(newest->secret));
            message += QStringLiteral(" The secret line of secret roll #%1 is shown above: paste it into the chat "
                                      "if it is not there yet.")
                           .arg(newest->roll);
            message += waiting == 1 ? QStringLiteral(" 1 secret roll is not yet opened.")
                                    : QStringLiteral(" %1 secret rolls are not yet opened.").arg(waiting);
        } else if (lastOpening != 0) {
            QStringList opened;
            for (const KeptTable& each : kept.tables) {
                for (const SecretRoll& secret : each.secrets) {
                    // Picks the whole of the latest opening and nothing older: with openings 1, 2,
                    // 2 the last two lines are shown, in the order they are kept.
                    if (secret.opened == lastOpening)
                        opened << fromStd(secret.line);
                }
            }
            secretLines->setPlainText(opened.join(QLatin1Char('\n')));
            message += QStringLiteral(" The roll lines you opened last are shown above.");
        }
        // Set without frame::announce, unlike showMasterMessage, so that on opening the game
        // master's message does not compete with the player's, which is spoken.
        masterMessage->setText(message);
        masterMessage->setToolTip(message);
    }

    const KeptV1Key* v1 = kept.v1Key();
    revealKey->setVisible(v1 != nullptr);
    // A key of version 1 is dealt with before the current pledge and ends the function, so the
    // boxes describe one key at a time.
    if (v1 != nullptr) {
        nameBox->setText(fromStd(v1->name));
        // With this box empty, Copy pledge answers with a hint instead of copying a line that
        // belongs to no key in use.
        pledgeLine->clear();
        if (v1->revealed) {
            rollLine->setText(fromStd(v1->revealLine()));
            rollLine->setCursorPosition(0);
            showPlayerMessage(QStringLiteral("Your key of version 1 for %1 is revealed, and its reveal line is "
                                             "shown above: paste it into the chat if it is not there yet. Then "
                                             "make a new pledge for the next table.")
                                  .arg(fromStd(v1->name)));
        } else {
            rollLine->setText(fromStd(v1->lastRoll));
            showPlayerMessage(
                QStringLiteral("Your key of version 1 for %1 is kept, with %2. Reveal it, so that "
                               "the table can check them, then make a new pledge: this roller "
                               "rolls at a table with pledges of version 2 only.")
                    .arg(fromStd(v1->name),
                         v1->rolls == 1 ? QStringLiteral("1 roll") : QStringLiteral("%1 rolls").arg(v1->rolls)));
        }
        return;
    }
    const KeptKey* key = kept.current();
    // Without a key the player's boxes stay as they are and nothing is spoken.
    if (!key)
        return;
    nameBox->setText(fromStd(key->name));
    pledgeLine->setText(fromStd(pledgeLineOf(*key)));
    // A roll counted is shown again, even one that a roller killed at the wrong moment never showed.
    rollLine->setText(fromStd(key->lastRoll));
    rollLine->setCursorPosition(0);
    QString message = QStringLiteral("Your pledge for %1 is kept").arg(fromStd(key->name));
    if (key->word)
        message +=
            QStringLiteral(", at %1's table, %2").arg(fromStd(key->gameMaster), wordName(key->wordNumber, *key->word));
    message += QLatin1Char('.');
    // next is the number of the roll still to be made, so 1 means that none was made yet. With
    // next at 8 the message says that roll #7 was the last and, further down, that roll #8 is
    // next.
    if (key->next > 1)
        message += QStringLiteral(" Roll #%1 was the last, shown above.").arg(key->next - 1);
    // Must come before the sentence about the next roll, since a used-up pledge has none.
    if (key->rollsLeft() == 0) {
        message += QStringLiteral(" It has made all its rolls: make a new pledge for the next.");
        showPlayerMessage(message);
        return;
    }
    message += QStringLiteral(" Roll #%1 is next.").arg(key->next);
    // The limit is exclusive: 49 rolls left are mentioned, 50 are not.
    if (key->rollsLeft() < fewRollsLeft)
        message += QLatin1Char(' ') + rollsLeftSentence(key->rollsLeft());
    if (!key->word)
        message += QStringLiteral(" Paste the game master's table line to roll at the table.");
    showPlayerMessage(message);
}

void TTable::newPledgeClick()
{
    step(
        [this] {
            // The engine's call comes first in the body. If it throws, the lines below do not run
            // and the boxes keep the old pledge.
            const QString line = fromStd(steps().newPledge(typed(nameBox)));
            pledgeLine->setText(line);
            pledgeLine->setCursorPosition(0);
            copy(line);
            // The roll line and the pasted table line went with the previous pledge, so they are
            // cleared.
            rollLine->clear();
            tableBox->clear();
            revealKey->hide();
            showPlayerMessage(QStringLiteral("Your pledge is made, kept and copied: paste it into the chat, then "
                                             "paste the game master's table line here."));
        },
        &TTable::showPlayerMessage);
}

void TTable::copyPledgeClick()
{
    // Uses runHandler rather than step because it asks nothing of the engine or the store, so
    // there is no refusal to answer.
    frame::runHandler([this] {
        if (pledgeLine->text().isEmpty()) {
            showPlayerMessage(QStringLiteral("There is no pledge yet: type your name and choose New pledge."));
            return;
        }
        copy(pledgeLine->text());
        frame::announce(this, QStringLiteral("Pledge line copied"));
    });
}

void TTable::joinTableClick()
{
    step(
        [this] {
            const TableSteps::Joined joined = steps().join(tableBox->text().toStdString());
            const QString at =
                QStringLiteral("%1's table, %2").arg(fromStd(joined.gameMaster), wordName(joined.number, joined.word));
            // Pasting the line of the word already joined counts as a success: again only changes
            // the wording, and the next roll's number is given either way.
            showPlayerMessage((joined.again ? QStringLiteral("You are at %1 already. Roll #%2 is next.")
                                            : QStringLiteral("You are at %1. Roll #%2 is next."))
                                  .arg(at)
                                  .arg(joined.next));
        },
        &TTable::showPlayerMessage);
}

void TTable::rollClick()
{
    step(
        [this] {
            const TableSteps::Rolled rolled = steps().roll(notationBox->text().toStdString());
            // An empty std::function must not be called, hence the test. It runs before anything
            // is shown, at the point where the roll is already stored.
            if (afterRollStored_)
                afterRollStored_();
            const QString line = fromStd(rolled.line);
            rollLine->setText(line);
            rollLine->setCursorPosition(0);
            copy(line);
            QString spoken = spokenTableRoll(rolled);
            // Logged before the remarks about the pledge are appended to spoken, so the log keeps
            // the plain roll while the announcement also says how many rolls are left.
            addToLog(line, spoken);
            QString message = QStringLiteral("Roll #%1 copied and added to the roll log.").arg(rolled.number);
            // This replaces the sentence above, which would otherwise speak of a roll #0.
            if (rolled.number == 0) {
                message = QStringLiteral(
                    "Rolled without a table, so nothing can check it; copied and added to the roll log.");
                // Only someone whose box holds a pledge line is told to paste a table line.
                if (pledgeLine->text().startsWith(QLatin1String("brindice pledge ")))
                    message += QStringLiteral(" To roll at the table, paste the game master's table line first.");
            } else if (rolled.rollsLeft == 0) {
                message += QStringLiteral(" That was the pledge's last roll: make a new pledge for the next.");
                spoken += QStringLiteral(", the pledge's last roll, make a new pledge");
            } else if (rolled.rollsLeft < fewRollsLeft) {
                message += QLatin1Char(' ') + rollsLeftSentence(rolled.rollsLeft);
                spoken += QStringLiteral(", %1 left on this pledge")
                              .arg(rolled.rollsLeft == 1 ? QStringLiteral("1 roll")
                                                         : QStringLiteral("%1 rolls").arg(rolled.rollsLeft));
            }
            // Set directly, since showPlayerMessage would speak the written message as well as the
            // shorter spoken one.
            playerMessage->setText(message);
            // The focus stays in the notation box, so the result is spoken on purpose.
            frame::announce(this, spoken + QStringLiteral(", copied"));
        },
        &TTable::showPlayerMessage, notationBox);
}

void TTable::revealKeyClick()
{
    step(
        [this] {
            const QString line = fromStd(steps().revealV1());
            // A key of version 1 has no pledge to copy any more.
            pledgeLine->clear();
            rollLine->setText(line);
            rollLine->setCursorPosition(0);
            copy(line);
            showPlayerMessage(QStringLiteral("Your key of version 1 is revealed and the reveal line copied: paste "
                                             "it into the chat. It is shown here again until you make a new "
                                             "pledge, which your next rolls at a table need."));
        },
        &TTable::showPlayerMessage);
}

void TTable::drawWordClick()
{
    step(
        [this] {
            const QString line =
                fromStd(steps().drawWord(typed(masterNameBox), pledgesBox->toPlainText().toStdString()));
            masterTableLine->setText(line);
            masterTableLine->setCursorPosition(0);
            copy(line);
            showMasterMessage(QStringLiteral("Word #1 of a new table is drawn, and its table line copied: paste it "
                                             "into the chat."));
        },
        &TTable::showMasterMessage);
}

void TTable::newWordClick()
{
    step(
        [this] {
            // Kept as std::string because the line is parsed again below; the QString is only for
            // showing and copying.
            const std::string drawn = steps().newWord(typed(masterNameBox), pledgesBox->toPlainText().toStdString());
            const QString line = fromStd(drawn);
            masterTableLine->setText(line);
            masterTableLine->setCursorPosition(0);
            copy(line);
            // newWord returns just the text, so the word's number is read back from it. The
            // dereference and std::get hold only as long as newWord returns a table line. The
            // number is copied out before the parsed temporary goes away.
            const std::uint32_t number = std::get<table::ReadTable>(table::findProtocolLine(drawn)->line).number;
            showMasterMessage(
                QStringLiteral("Word #%1 is drawn, and its table line copied: paste it into the chat.").arg(number));
        },
        &TTable::showMasterMessage);
}

void TTable::secretRollClick()
{
    step(
        [this] {
            const TableSteps::Rolled rolled = steps().secretRoll(secretNotationBox->text().toStdString());
            if (afterRollStored_)
                afterRollStored_();
            const QString line = fromStd(rolled.line);
            secretLines->setPlainText(line);
            copy(line);
            const QString spoken = spokenSecretRoll(rolled);
            // The log shows the secret line itself, while the spoken text gives the notation and
            // the total.
            addToLog(line, spoken);
            // Shown, and read by a screen reader as the label changes: no name with a dash in it.
            const QString message = QStringLiteral("Secret roll #%1 gives %2 = %3, which the players do not see. "
                                                   "Its secret line is copied for the chat, and Open secret rolls "
                                                   "shows the roll later.")
                                        .arg(rolled.number)
                                        .arg(fromStd(rolled.notation.text()), QString::number(rolled.outcome.total));
            masterMessage->setText(message);
            masterMessage->setToolTip(message);
            // The focus stays in the notation box, so the result is spoken on purpose.
            frame::announce(this, spoken + QStringLiteral(", the secret line copied"));
        },
        &TTable::showMasterMessage, secretNotationBox);
}

void TTable::openSecretClick()
{
    step(
        [this] {
            const std::vector<std::string> opened = steps().openSecretRolls();
            QStringList lines;
            for (const std::string& line : opened) {
                lines << fromStd(line);
                // Each opened roll becomes an entry of its own. The log puts new entries first, so
                // the roll opened last ends up on top.
                addToLog(lines.last(), spokenOpened(line));
            }
            const QString text = lines.join(QLatin1Char('\n'));
            secretLines->setPlainText(text);
            copy(text);
            showMasterMessage(lines.size() == 1
                                  ? QStringLiteral("1 secret roll opened, and its roll line copied for the chat.")
                                  : QStringLiteral("%1 secret rolls opened, and their roll lines copied for the chat.")
                                        .arg(lines.size()));
        },
        &TTable::showMasterMessage);
}

void TTable::checkLogClick()
{
    step(
        [this] {
            // Works from the pasted text alone and does not call steps(), so a chat log can be
            // checked even when the key store cannot be opened.
            const table::LogReport report = table::verifyChatLog(chatLogBox->toPlainText().toStdString());
            QStringList lines;
            for (const std::string& line : report.lines)
                lines << fromStd(line);
            QStringList summary;
            for (const std::string& line : report.summary)
                summary << fromStd(line);
            // The verdicts on the lines come first and the summary last. The summary alone, joined
            // with blanks, is also shown as the message and spoken.
            verdicts->setPlainText((lines + summary).join(QLatin1Char('\n')));
            showMasterMessage(summary.join(QLatin1Char(' ')));
        },
        &TTable::showMasterMessage);
}

void TTable::oddsClick()
{
    frame::runHandler([this] {
        if (OddsWindow)
            OddsWindow->showOdds(notationBox->text());
    });
}

void TTable::secretOddsClick()
{
    frame::runHandler([this] {
        if (OddsWindow)
            OddsWindow->showOdds(secretNotationBox->text());
    });
}

void TTable::closeButtonClick()
{
    frame::runHandler([this] { Close(); });
}

void TTable::showPlayerMessage(const QString& text)
{
    playerMessage->setText(text);
    frame::announce(this, text);
}

void TTable::showMasterMessage(const QString& text)
{
    masterMessage->setText(text);
    masterMessage->setToolTip(text);
    frame::announce(this, text);
}

void TTable::copy(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void TTable::addToLog(const QString& line, const QString& spoken)
{
    if (rollLog_)
        rollLog_->addLine(line, spoken);
}

// body runs under frame::runHandler, and refused is the member that shows a refusal on the side
// the step belongs to. The lambda captures by reference, so it must run before step returns.
void TTable::step(const std::function<void()>& body, void (TTable::*refused)(const QString&), QLineEdit* notation)
{
    frame::runHandler([&] {
        // What the user typed or pasted, and a store that cannot be used, are
        // answered beside the step; nothing was stored for them.
        try {
            body();
        } catch (const notation::NotationError& error) {
            // Columns count from 1 and cursor positions from 0, so an error at column 6 puts the
            // cursor at position 5. Column 0 gives no place to point at, and steps without a
            // notation box pass null; in both cases only the message is shown.
            if (notation != nullptr && error.column() > 0) {
                notation->setFocus();
                notation->setCursorPosition(static_cast<int>(error.column()) - 1);
            }
            (this->*refused)(sentence(error.what()));
        } catch (const table::TableError& error) {
            (this->*refused)(sentence(error.what()));
        } catch (const KeyStoreError& error) {
            (this->*refused)(sentence(error.what()));
        }
    });
}

}  // namespace roller

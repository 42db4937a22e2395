#include "table_window.h"

#include "accessibility.h"
#include "application.h"
#include "roll_log.h"
#include "table_log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>
#include <QStringList>

#include <string>

namespace roller {

TTable* TableWindow = nullptr;

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// A message of the engine's as a sentence: "a number ... at column 6" ->
// "A number ... at column 6."
QString sentence(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    if (!shown.endsWith(QLatin1Char('.')))
        shown += QLatin1Char('.');
    return shown;
}

// The first 8 hex digits of a word, as roll lines name it.
QString wordStart(const table::Word& word)
{
    return fromStd(table::toHex(word)).left(8);
}

}  // namespace

QString spokenTableRoll(const TableSteps::Rolled& rolled)
{
    const QString what = rolled.number == 0 ? QStringLiteral("Unpledged roll")
                                            : QStringLiteral("Roll %1 at the table").arg(rolled.number);
    return QStringLiteral("%1, %2, total %3")
        .arg(what, fromStd(rolled.notation.text()), QString::number(rolled.outcome.total));
}

TTable::TTable(QWidget* parent)
    : frame::Form(parent)
{
    setObjectName(QStringLiteral("TableWindow"));
    setupUi(this);
    // Esc closes the window, wherever the focus is in it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TTable::closeButtonClick);
}

TTable::~TTable() = default;

void TTable::setStoreFolder(const QString& folder)
{
    folder_ = folder;
    steps_.reset();
    store_.reset();
}

QString TTable::storeFolder() const
{
    return folder_.isEmpty() ? KeyStore::defaultFolder() : folder_;
}

TableSteps& TTable::steps()
{
    if (!steps_) {
        store_ = std::make_unique<KeyStore>(storeFolder());
        steps_ = std::make_unique<TableSteps>(*store_);
    }
    return *steps_;
}

void TTable::showTable()
{
    const bool opening = !isVisible();
    if (opening)
        step([this] { showKept(); }, &TTable::showPlayerMessage);
    show();
    raise();
    activateWindow();
    if (opening)
        (nameBox->text().isEmpty() ? nameBox : notationBox)->setFocus();
}

void TTable::showKept()
{
    steps();
    const KeptState kept = store_->load();
    if (kept.table) {
        masterTableLine->setText(fromStd(table::tableLine(kept.table->word, kept.table->pledges)));
        QStringList pledges;
        for (const auto& [name, pledge] : kept.table->pledges)
            pledges << fromStd(table::pledgeLine(name, pledge));
        if (pledgesBox->toPlainText().isEmpty())
            pledgesBox->setPlainText(pledges.join(QLatin1Char('\n')));
    }
    const KeptKey* key = kept.current();
    if (!key) {
        if (!kept.keys.empty())
            showPlayerMessage(QStringLiteral("Your last key is revealed. Make a new pledge for the next game."));
        return;
    }
    nameBox->setText(fromStd(key->name));
    pledgeLine->setText(fromStd(table::pledgeLine(key->name, table::pledgeOf(key->name, key->key))));
    // A roll counted is shown again, even one that a roller killed at the wrong moment never showed.
    rollLine->setText(fromStd(key->lastRoll));
    QString message = QStringLiteral("Your key for %1 is kept").arg(fromStd(key->name));
    if (key->word)
        message += QStringLiteral(", at the table of word %1").arg(wordStart(*key->word));
    if (key->rolls > 0)
        message += QStringLiteral("; roll #%1 was the last, shown above").arg(key->rolls);
    message += QStringLiteral(". Roll #%1 is next.").arg(key->rolls + 1);
    if (!key->word)
        message += QStringLiteral(" Paste the game master's table line to roll at the table.");
    showPlayerMessage(message);
}

void TTable::newPledgeClick()
{
    step(
        [this] {
            const std::string name = nameBox->text().trimmed().toStdString();
            // Rolls that the old key made could never be proven without its reveal.
            steps();
            const KeptState kept = store_->load();
            if (const KeptKey* key = kept.current(); key && key->rolls > 0)
                throw table::TableError("Your key for " + key->name + " has made " + std::to_string(key->rolls)
                                        + (key->rolls == 1 ? " roll" : " rolls")
                                        + ": reveal it first, so that the table can check them");
            const QString line = fromStd(steps().newPledge(name));
            pledgeLine->setText(line);
            rollLine->clear();
            tableBox->clear();
            showPlayerMessage(QStringLiteral("Your pledge is made and kept. Copy it into the chat, then paste "
                                             "the game master's table line."));
        },
        &TTable::showPlayerMessage);
}

void TTable::copyPledgeClick()
{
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
            steps().takeTable(tableBox->text().toStdString());
            const KeptState kept = store_->load();
            const KeptKey* key = kept.current();
            if (!key || !key->word)
                return;
            showPlayerMessage(QStringLiteral("You are at the table of word %1. Roll #%2 is next.")
                                  .arg(wordStart(*key->word))
                                  .arg(key->rolls + 1));
        },
        &TTable::showPlayerMessage);
}

void TTable::rollClick()
{
    step(
        [this] {
            const TableSteps::Rolled rolled = steps().roll(notationBox->text().toStdString());
            if (afterRollStored_)
                afterRollStored_();
            const QString line = fromStd(rolled.line);
            rollLine->setText(line);
            rollLine->setCursorPosition(0);
            copy(line);
            const QString spoken = spokenTableRoll(rolled);
            if (rollLog_)
                rollLog_->addLine(line, spoken);
            QString message = QStringLiteral("Roll #%1 copied and added to the roll log.").arg(rolled.number);
            if (rolled.number == 0) {
                message = QStringLiteral(
                    "Rolled without a table, so nothing can check it; copied and added to the roll log.");
                if (pledgeLine->text().startsWith(QLatin1String("brindice pledge ")))
                    message += QStringLiteral(" To roll at the table, paste the game master's table line first.");
            }
            playerMessage->setText(message);
            // The focus stays in the notation box, so the result is spoken on purpose.
            frame::announce(this, spoken + QStringLiteral(", copied"));
        },
        &TTable::showPlayerMessage);
}

void TTable::revealKeyClick()
{
    step(
        [this] {
            const QString line = fromStd(steps().reveal());
            // The spent pledge is not one to copy again.
            pledgeLine->clear();
            rollLine->setText(line);
            rollLine->setCursorPosition(0);
            copy(line);
            showPlayerMessage(QStringLiteral("Your key is revealed and the reveal line copied: paste it into the "
                                             "chat. Your next roll at a table needs a new pledge."));
        },
        &TTable::showPlayerMessage);
}

void TTable::drawWordClick()
{
    step(
        [this] {
            const QString line = fromStd(steps().drawWord(pledgesBox->toPlainText().toStdString()));
            masterTableLine->setText(line);
            masterTableLine->setCursorPosition(0);
            copy(line);
            showMasterMessage(QStringLiteral("The table line is copied: paste it into the chat."));
        },
        &TTable::showMasterMessage);
}

void TTable::newWordClick()
{
    step(
        [this] {
            const QString line = fromStd(steps().newWord());
            masterTableLine->setText(line);
            masterTableLine->setCursorPosition(0);
            copy(line);
            showMasterMessage(QStringLiteral("A new word for the same pledges; the table line is copied."));
        },
        &TTable::showMasterMessage);
}

void TTable::checkLogClick()
{
    step(
        [this] {
            const table::LogReport report = table::verifyChatLog(chatLogBox->toPlainText().toStdString());
            QStringList lines;
            for (const std::string& line : report.lines)
                lines << fromStd(line);
            QStringList summary;
            for (const std::string& line : report.summary)
                summary << fromStd(line);
            verdicts->setPlainText((lines + summary).join(QLatin1Char('\n')));
            showMasterMessage(summary.join(QLatin1Char(' ')));
        },
        &TTable::showMasterMessage);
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

void TTable::step(const std::function<void()>& body, void (TTable::*refused)(const QString&))
{
    frame::runHandler([&] {
        // What the user typed or pasted, and a store that cannot be used, are
        // answered beside the step; nothing was stored for them.
        try {
            body();
        } catch (const notation::NotationError& error) {
            if (refused == &TTable::showPlayerMessage && error.column() > 0) {
                notationBox->setFocus();
                notationBox->setCursorPosition(static_cast<int>(error.column()) - 1);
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

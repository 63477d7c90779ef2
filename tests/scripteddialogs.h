#pragma once

#include "app/dialogs.h"

#include <QStringList>

#include <functional>

// Answers the window's dialogs without a screen and keeps what was shown.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString title;
        QString text;
        QString details;
    };
    QList<Shown> warnings;
    QList<Shown> abouts;
    QStringList opened;
    bool openSucceeds = true;
    bool pdfViewer = true;
    QString folderAnswer; // what the folder dialog returns; empty: cancelled
    QStringList folderStarts;
    QStringList sourcesAnswer; // what the files-and-folders dialog returns
    QString fileAnswer; // what the file dialog returns
    QStringList fileAnswers; // answers for the next file dialogs, in turn, before fileAnswer
    QStringList fileDialogs; // caption|start|filter of each
    QString saveAnswer; // what the save dialog returns, and the filter chosen in it
    QString saveFilterAnswer;
    QStringList saveDialogs; // caption|start|filters of each
    bool answerYes = false;
    struct Question {
        QString title;
        QString text;
        bool yesIsDefault;
    };
    QList<Question> questions;

    // Called as each warning is shown, to look at the window at that moment.
    std::function<void()> onWarn = [] {};
    // Called while each question is open, before it is answered.
    std::function<void()> onAsk = [] {};

    void warn(QWidget*, const QString& text, const QString& title) override
    {
        warnings.append({title, text, {}});
        onWarn();
    }
    void warnWithDetails(QWidget*, const QString& summary, const QString& details, const QString& title) override
    {
        warnings.append({title, summary, details});
        onWarn();
    }
    void about(QWidget*, const QString& title, const QString& text) override { abouts.append({title, text, {}}); }
    bool openExternally(const QString& path) override
    {
        opened << path;
        return openSucceeds;
    }
    bool canShowPdf() override { return pdfViewer; }
    QStringList notices; // "title|text" of each desktop notification
    void notify(const QString& title, const QString& text) override { notices << title + "|" + text; }
    QString pickFolder(QWidget*, const QString& caption, const QString& start) override
    {
        folderStarts << caption + "|" + start;
        return folderAnswer;
    }
    QStringList pickSources(QWidget*, const QString& caption, const QString& start) override
    {
        folderStarts << caption + "|" + start;
        return sourcesAnswer;
    }
    QString pickFile(QWidget*, const QString& caption, const QString& start, const QString& filter) override
    {
        fileDialogs << caption + "|" + start + "|" + filter;
        return fileAnswers.isEmpty() ? fileAnswer : fileAnswers.takeFirst();
    }
    QString saveFile(QWidget*, const QString& caption, const QString& start, const QString& filters,
                     QString* chosenFilter) override
    {
        saveDialogs << caption + "|" + start + "|" + filters;
        *chosenFilter = saveFilterAnswer;
        return saveAnswer;
    }
    bool ask(QWidget*, const QString& text, const QString& title, bool yesIsDefault) override
    {
        questions.append({title, text, yesIsDefault});
        onAsk();
        return answerYes;
    }
    void richWarn(QWidget*, const QString& text, const QString& title) override { warnings.append({title, text, {}}); }
    // What each multiple-choice question offered, and the index to answer with (-1: closed).
    struct Choice {
        QString title;
        QString text;
        QStringList answers;
    };
    QList<Choice> choices;
    int chooseAnswer = -1;
    int choose(QWidget*, const QString& text, const QString& title, const QStringList& answers) override
    {
        choices.append({title, text, answers});
        return chooseAnswer;
    }
    QStringList warningTexts() const
    {
        QStringList texts;
        for (const Shown& w : warnings)
            texts << w.text;
        return texts;
    }
};

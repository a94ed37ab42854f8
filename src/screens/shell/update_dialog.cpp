#include "screens/shell/update_dialog.h"

#include "services/tache_lancee.h"
#include "services/update_service.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

// The release notes as tall as their lines at the width the view is given, at most twelve
// lines: measured by the view's own layout once its style sheet (font, padding) applies.
class NotesMiseAJour final : public QPlainTextEdit
{
public:
    explicit NotesMiseAJour(QWidget *parent) : QPlainTextEdit(parent)
    {
        setTabChangesFocus(true);
        // The notes of a release offered in place of a replaced one take their own height.
        connect(document(), &QTextDocument::contentsChanged, this, [this]() { ajusterHauteur(); });
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        ajusterHauteur();
    }

private:
    void ajusterHauteur()
    {
        const int plafond = 12 * fontMetrics().lineSpacing();
        qreal lignes = 0;
        // Long notes fill the twelve lines anyway: their blocks are not laid out to know it.
        QAbstractTextDocumentLayout *mise = document()->documentLayout();
        for (QTextBlock b = document()->begin(); b.isValid() && lignes < plafond; b = b.next())
            lignes += mise->blockBoundingRect(b).height();
        const int contenu = qMin(plafond, int(std::ceil(lignes)));
        const int bords = height() - viewport()->height();
        setFixedHeight(contenu + 2 * int(std::ceil(document()->documentMargin())) + bords);
    }
};

// What the view holds: notes past any sensible length are cut, and lines are broken into
// pieces of at most a thousand characters (at a blank when there is one), so that laying
// a line out never costs more than laying out a screenful.
QString notesAffichees(const QString &notes)
{
    constexpr qsizetype maxCaracteres = 100000;
    constexpr qsizetype maxLigne = 1000;
    const bool coupees = notes.size() > maxCaracteres;
    const QString texte = coupees ? notes.left(maxCaracteres) : notes;
    QString resultat;
    resultat.reserve(texte.size() + texte.size() / maxLigne + 4);
    qsizetype debutLigne = 0;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte.at(i);
        if (c == QChar(u'\n')) {
            resultat += texte.mid(debutLigne, i - debutLigne + 1);
            debutLigne = i + 1;
            continue;
        }
        if (i - debutLigne + 1 < maxLigne)
            continue;
        qsizetype coupure = i;
        for (qsizetype j = i; j > debutLigne + maxLigne / 2; --j) {
            if (texte.at(j).isSpace()) {
                coupure = j;
                break;
            }
        }
        resultat += texte.mid(debutLigne, coupure - debutLigne + 1);
        resultat += QChar(u'\n');
        debutLigne = coupure + 1;
    }
    resultat += texte.mid(debutLigne);
    if (coupees)
        resultat += QStringLiteral("…");
    return resultat;
}

} // namespace

UpdateDialogState::UpdateDialogState(QString url, QObject *parent)
    : QObject(parent), m_url(std::move(url))
{
}

UpdateDialogState::UpdateDialogState(QString version, QString changelog, QString url, QObject *parent)
    : QObject(parent), m_version(std::move(version)), m_changelog(std::move(changelog)), m_url(std::move(url))
{
}

QString UpdateDialogState::texteProgression() const
{
    if (!m_progress)
        return QStringLiteral("Téléchargement en cours...");
    // std::lround rounds halves away from zero.
    return QStringLiteral("Téléchargement %1 %").arg(std::lround(*m_progress * 100.0));
}

QCoro::Task<> UpdateDialogState::mettreAJour()
{
    if (m_downloading)
        co_return;
    m_downloading = true;
    m_error.reset();
    Q_EMIT changed();

    QPointer<UpdateDialogState> self(this);
    auto progression = [self](qint64 recus, qint64 total) {
        if (!self || total <= 0)
            return;
        self->m_progress = double(recus) / double(total);
        Q_EMIT self->changed();
    };
    std::optional<QString> echec;
    bool remplace = false;
    m_annulation = std::make_shared<UpdateService::Annulation>();
    const std::shared_ptr<UpdateService::Annulation> annulation = m_annulation;
    const std::optional<QJsonObject> offert = UpdateService::fluxPropose();
    try {
        co_await UpdateService::installerWindowsUpdate(m_url, progression, annulation);
    } catch (const UpdateService::EmpreinteDifferente &e) {
        echec = QString::fromUtf8(e.what());
        remplace = true;
    } catch (const UpdateService::TelechargementAnnule &) {
        if (!self)
            co_return;
        m_annulation.reset();
        m_downloading = false;
        m_progress.reset();
        Q_EMIT changed();
        Q_EMIT annule();
        co_return;
    } catch (const std::exception &e) {
        echec = QString::fromUtf8(e.what());
    }
    if (!self || !echec)
        co_return; // on success the process is ending
    if (remplace) {
        // The release was replaced on the server while the dialog was open: every retry would
        // meet the same file. The feed read again says what is offered now.
        const std::optional<QJsonObject> relu = co_await UpdateService::verifierMiseAJour();
        if (!self)
            co_return;
        const QString url = relu ? UpdateService::adresseInstallateur(*relu) : QString();
        if (relu && !url.isEmpty() && relu != offert) {
            m_version = relu->value(QLatin1String("version")).toString();
            m_changelog = relu->value(QLatin1String("changelog")).toString();
            m_url = url;
            echec = QStringLiteral("Le fichier de mise à jour a été remplacé sur le serveur : la version %1 est "
                                   "maintenant proposée, cliquez sur « Mettre à jour » pour l'installer.")
                        .arg(m_version);
            Q_EMIT offreChangee();
        }
    }
    m_annulation.reset();
    m_downloading = false;
    m_error = echec->isEmpty() ? QStringLiteral("Échec inattendu de la mise à jour") : *echec;
    Q_EMIT changed();
}

void UpdateDialogState::annuler()
{
    if (m_annulation)
        m_annulation->demander();
}

UpdateDialog::UpdateDialog(QString version, QString changelog, QString url, QWidget *parent)
    : ModalDialog(QString(), parent),
      m_version(std::move(version)),
      m_changelog(std::move(changelog)),
      m_url(std::move(url)),
      m_state(new UpdateDialogState(m_version, m_changelog, m_url, this))
{
    setBarrierDismissible(false);
    // It opens whenever the feed answers, maybe while the user types: an Enter meant for the
    // sign-in must not start the download; "Mettre à jour" takes it once focused.
    setEnterOnFocusedOnly();
    setPanelWidth(340);

    // The kit's title is text only; this one carries the icon.
    auto *ligneTitre = new QHBoxLayout;
    auto *icone = new Etiquette(panel());
    icone->setPixmap(materialPixmap(QStringLiteral("system_update"), QColor(0x21, 0x96, 0xF3), 24));
    // The feed's texts are shown as they are, never read as markup.
    auto *texteTitre = new Etiquette(QStringLiteral("Mise à jour v") + m_version, panel());
    m_titre = texteTitre;
    texteTitre->setObjectName(QStringLiteral("titre"));
    texteTitre->setTextFormat(Qt::PlainText);
    texteTitre->setWordWrap(true);
    QFont f = texteTitre->font();
    f.setWeight(QFont::DemiBold);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    texteTitre->setFont(f);
    ligneTitre->addWidget(icone);
    ligneTitre->addWidget(texteTitre, 1);
    contentLayout()->addLayout(ligneTitre);

    if (!m_changelog.isEmpty()) {
        // A scrolling plain-text view lays out only what it shows: however long the notes,
        // the dialog opens at once and keeps its height.
        auto *notes = new NotesMiseAJour(panel());
        m_notes = notes;
        notes->setObjectName(QStringLiteral("changelog"));
        notes->setReadOnly(true);
        notes->setFrameShape(QFrame::NoFrame);
        notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        notes->setStyleSheet(QStringLiteral("QPlainTextEdit { font-size: 13px; background: transparent; }"));
        notes->setPlainText(notesAffichees(m_changelog));
        // A first height in the style sheet's font, until the view knows its width.
        notes->ensurePolished();
        notes->setFixedHeight(2 * notes->fontMetrics().lineSpacing());
        contentLayout()->addWidget(notes);
    }
    m_progressionTexte = new Etiquette(panel());
    m_progressionTexte->setObjectName(QStringLiteral("progression"));
    m_barre = new QProgressBar(panel());
    m_barre->setTextVisible(false);
    m_erreur = new Etiquette(panel());
    m_erreur->setObjectName(QStringLiteral("erreur"));
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: " THEME_CSS_ERROR "; font-size: 12px;"));
    contentLayout()->addWidget(m_progressionTexte);
    contentLayout()->addWidget(m_barre);
    contentLayout()->addWidget(m_erreur);

    m_plusTard = addButton(QStringLiteral("Plus tard"), QVariant(), ButtonStyle::Text);
    m_mettreAJour = addActionButton(QStringLiteral("Mettre à jour"), [this]() { lancer(m_state->mettreAJour()); },
                                    ButtonStyle::Filled);
    m_mettreAJour->setIcon(materialIcon(QStringLiteral("download"), Qt::white));
    m_annuler = addActionButton(QStringLiteral("Annuler"), [this]() { m_state->annuler(); }, ButtonStyle::Text);
    connect(m_state, &UpdateDialogState::annule, this, [this]() { done(); });

    connect(m_state, &UpdateDialogState::changed, this, &UpdateDialog::actualiser);
    connect(m_state, &UpdateDialogState::offreChangee, this, &UpdateDialog::montrerOffre);
    actualiser();
}

void UpdateDialog::montrerOffre()
{
    m_version = m_state->version();
    m_changelog = m_state->changelog();
    m_url = m_state->url();
    m_titre->setText(QStringLiteral("Mise à jour v") + m_version);
    // The view keeps the height it was given: a longer text scrolls in it.
    if (m_notes)
        m_notes->setPlainText(notesAffichees(m_changelog));
}

void UpdateDialog::actualiser()
{
    const bool enCours = m_state->downloading();
    m_progressionTexte->setVisible(enCours);
    m_barre->setVisible(enCours);
    m_progressionTexte->setText(m_state->texteProgression());
    if (const auto &p = m_state->progress()) {
        m_barre->setRange(0, 1000);
        m_barre->setValue(int(std::lround(*p * 1000.0)));
    } else {
        m_barre->setRange(0, 0); // moving without a value
    }
    const auto &erreur = m_state->error();
    m_erreur->setVisible(erreur.has_value());
    m_erreur->setText(erreur.value_or(QString()));
    m_plusTard->setVisible(!enCours);
    m_mettreAJour->setVisible(!enCours);
    m_annuler->setVisible(enCours);
}

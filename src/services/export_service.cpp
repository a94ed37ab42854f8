#include "services/export_service.h"

#include "database/magasin_personnel.h"
#include "database/magasin_pointages.h"
#include "models/groupe_fonction.h"
#include "models/heures_exactes.h"
#include "models/texte_controle.h"
#include "models/travailleur.h"
#include "services/auth_service.h"
#include "services/classeur_xlsx.h"
#include "services/fichier_sortie.h"
#include "services/regles_pointage.h"

#include <QCoroFuture>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <span>

using namespace ReglesPointage;

namespace {

std::optional<QString> &dossierForce()
{
    static std::optional<QString> dossier;
    return dossier;
}

// One worker and day with clockings, by the exports' day rule.
struct JourExport
{
    QDate date;
    std::optional<PointageLu> arrivee;
    std::optional<PointageLu> fin;
    Duree pause{0};
    Duree travail{0};
    Duree solde{0};
    bool absent = false;
    bool chomage = false;
};

QString texteHeuresHebdo(double heures)
{
    QString texte = QString::number(heures, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(heures) && !texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
        texte += QStringLiteral(".0");
    return texte;
}

// The texts of times, days and durations are written digit by digit: a year's export
// writes a million of them, and a format string is parsed at each call.
void deuxChiffres(QChar *&curseur, int valeur)
{
    *curseur++ = QLatin1Char(char('0' + valeur / 10 % 10));
    *curseur++ = QLatin1Char(char('0' + valeur % 10));
}

// "HH:mm", 24-hour clock.
QString heure(const std::optional<PointageLu> &p)
{
    if (!p)
        return QString();
    const QTime t = p->horodatage.toLocal().heure();
    QChar texte[5];
    QChar *curseur = texte;
    deuxChiffres(curseur, t.hour());
    *curseur++ = QLatin1Char(':');
    deuxChiffres(curseur, t.minute());
    return QString(texte, 5);
}

// "dd/MM/yyyy".
QString dateFr(const QDate &date)
{
    if (!date.isValid() || date.year() < 1000 || date.year() > 9999)
        return date.toString(QStringLiteral("dd/MM/yyyy"));
    QChar texte[10];
    QChar *curseur = texte;
    deuxChiffres(curseur, date.day());
    *curseur++ = QLatin1Char('/');
    deuxChiffres(curseur, date.month());
    *curseur++ = QLatin1Char('/');
    deuxChiffres(curseur, date.year() / 100);
    deuxChiffres(curseur, date.year() % 100);
    return QString(texte, 10);
}

QString nomFichier(const QString &prefixe, const DateHeure &debut, const DateHeure &fin,
                   const QString &extension)
{
    return prefixe + debut.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_')
        + fin.date().toString(QStringLiteral("yyyyMMdd")) + extension;
}

// One day's fields by the exports' day rule.
JourExport jourExport(QDate date, std::span<const PointageLu> pointages, Duree objectif)
{
    JourExport j;
    j.date = date;
    j.arrivee = premier(pointages, TypePointage::arrivee);
    j.fin = premier(pointages, TypePointage::finJournee);
    j.pause = pausesDuJour(pointages);
    j.travail = tempsTravailleExact(pointages);
    j.solde = j.travail - objectif;
    j.absent = contientType(pointages, TypePointage::absent);
    j.chomage = contientType(pointages, TypePointage::chomageTechnique);
    return j;
}

// The kept workers' days, worked out while the store reads.
class JoursExport final : public LecteurJours
{
public:
    explicit JoursExport(QList<Duree> objectifs)
        : LecteurJours(objectifs.size()), m_objectifs(std::move(objectifs)), m_jours(m_objectifs.size())
    {
    }

    // The days of the worker at `place`, ascending.
    const QList<JourExport> &jours(qsizetype place) const { return m_jours.at(place); }

protected:
    void jour(qsizetype place, QDate date, std::span<const PointageLu> pointages) override
    {
        m_jours[place].append(jourExport(date, pointages, m_objectifs.at(place)));
    }
    void oublierJours(qsizetype place) override { m_jours[place].clear(); }

private:
    QList<Duree> m_objectifs;
    QList<QList<JourExport>> m_jours;
};

// What the four exports read: the kept workers in order, with their main group's name, and
// their days of the period. A constant number of statements, whatever the worker count.
struct Lecture
{
    QList<std::pair<Travailleur, QString>> travailleurs;
    std::shared_ptr<JoursExport> jours;
};

QCoro::Task<Lecture> lire(DateHeure debut, DateHeure fin, std::optional<QStringList> societes)
{
    QHash<QString, QString> nomsGroupes;
    const QList<GroupeFonction> groupes = co_await MagasinPersonnel::instance().getGroupes();
    for (const GroupeFonction &g : groupes)
        nomsGroupes.insert(g.id(), g.nom());

    const bool filtrer = societes && !societes->isEmpty();
    const QList<Travailleur> travailleurs = co_await MagasinPersonnel::instance().getAllTravailleurs(false);
    const QHash<QString, QStringList> groupesParTravailleur = co_await MagasinPersonnel::instance().getGroupeIdsParTravailleur();
    Lecture lecture;
    QStringList ids;
    QList<Duree> objectifs;
    for (const Travailleur &t : travailleurs) {
        if (!t.enOrdre())
            continue;
        if (!AuthService::instance().canSeeTravailleur(groupesParTravailleur.value(t.id())))
            continue;
        if (filtrer && (!t.societe() || !societes->contains(*t.societe())))
            continue;
        lecture.travailleurs.append({t, nomsGroupes.value(t.groupeFonctionId())});
        ids.append(t.id());
        objectifs.append(std::chrono::minutes(HeuresExactes::minutesJour(t.heuresHebdo())));
    }
    lecture.jours = std::make_shared<JoursExport>(objectifs);
    co_await MagasinPointages::instance().parcourirPointagesDesTravailleurs(debut, fin, ids, lecture.jours);
    co_return lecture;
}

// Calls f(travailleur, groupe, jours) for each kept worker in order.
template<typename F>
void parTravailleur(const Lecture &lecture, F &&f)
{
    for (qsizetype w = 0; w < lecture.travailleurs.size(); ++w) {
        const auto &[t, groupe] = lecture.travailleurs.at(w);
        f(t, groupe, lecture.jours->jours(w));
    }
}

QString duree(Duree d)
{
    return ReglesPointage::formaterDuree(d);
}

QString solde(Duree d)
{
    return (d < Duree{0} ? QStringLiteral("-") : QStringLiteral("+")) + duree(d < Duree{0} ? -d : d);
}

// What the texts of a duration and of a balance depend on: the sign and the whole minutes.
qint64 cleDuree(Duree d)
{
    const qint64 minutes = minutesTronquees(d);
    return d < Duree{0} ? minutes - 1 : minutes;
}

// What the text of a time depends on: its local hour and minute (-1: no clocking).
qint64 cleHeure(const std::optional<PointageLu> &p)
{
    if (!p)
        return -1;
    const QTime t = p->horodatage.toLocal().heure();
    return t.hour() * 60 + t.minute();
}

// Values made once per distinct key: a year's export prints a few thousand distinct days,
// times and durations some hundred thousand times each.
template<typename V>
class Memo
{
public:
    template<typename F>
    V valeur(qint64 cle, F faire)
    {
        auto it = m_valeurs.constFind(cle);
        if (it == m_valeurs.cend())
            it = m_valeurs.insert(cle, faire());
        return *it;
    }

private:
    QHash<qint64, V> m_valeurs;
};

// The texts of a day's fields in an export's form (`convertir`: a field's bytes), each made
// once per distinct value.
class TextesJour
{
public:
    using Convertir = QByteArray (*)(const QString &);
    explicit TextesJour(Convertir convertir) : m_convertir(convertir) {}

    QByteArray date(const QDate &d)
    {
        return m_dates.valeur(d.toJulianDay(), [&] { return m_convertir(dateFr(d)); });
    }
    QByteArray horaire(const std::optional<PointageLu> &p)
    {
        return m_heures.valeur(cleHeure(p), [&] { return m_convertir(heure(p)); });
    }
    QByteArray minutes(Duree d)
    {
        return m_minutes.valeur(minutesTronquees(d), [&] { return m_convertir(QString::number(minutesTronquees(d))); });
    }
    QByteArray travail(Duree d)
    {
        return m_durees.valeur(cleDuree(d), [&] { return m_convertir(duree(d)); });
    }
    QByteArray recup(Duree d)
    {
        return m_soldes.valeur(cleDuree(d), [&] { return m_convertir(solde(d)); });
    }

private:
    Convertir m_convertir;
    Memo<QByteArray> m_dates, m_heures, m_minutes, m_durees, m_soldes;
};

// ";" separated; a field holding ";", a quote, CR or LF is quoted so that it stays whole.
QString champCsv(const QString &valeur)
{
    if (!valeur.contains(QLatin1Char(';')) && !valeur.contains(QLatin1Char('"'))
        && !valeur.contains(QLatin1Char('\r')) && !valeur.contains(QLatin1Char('\n')))
        return valeur;
    QString echappe = valeur;
    echappe.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + echappe + QLatin1Char('"');
}

// A spreadsheet program runs a cell that starts with one of these as a formula, and its
// import may trim the white space before it ("Supprimer les espaces"): a text that comes from
// people (a name, a group) is kept as text by a leading apostrophe.
QString texteLibre(const QString &brut)
{
    const QString valeur = TexteControle::pourAffichage(brut);
    qsizetype i = 0;
    while (i < valeur.size() && valeur.at(i).isSpace())
        ++i;
    if (i < valeur.size() && QStringView(u"=+-@").contains(valeur.at(i)))
        return QLatin1Char('\'') + valeur;
    if (i > 0 && QStringView(u"\t\r").contains(valeur.front()))
        return QLatin1Char('\'') + valeur;
    return valeur;
}

// UTF-8 line by line: a year of lines never lives twice in memory as UTF-16.
void ajouterLigneCsv(QByteArray &texte, const QStringList &champs)
{
    QString ligne;
    for (qsizetype i = 0; i < champs.size(); ++i) {
        if (i > 0)
            ligne += QLatin1Char(';');
        ligne += champCsv(champs.at(i));
    }
    ligne += QLatin1Char('\n');
    texte += ligne.toUtf8();
}

QByteArray champUtf8(const QString &valeur)
{
    return champCsv(valeur).toUtf8();
}

// The lines go to the file a mebibyte at a time: a year's file never sits whole in memory.
class TamponCsv
{
public:
    explicit TamponCsv(QIODevice &fichier) : m_fichier(fichier) { m_octets.reserve(taille + 4096); }
    QByteArray &octets() { return m_octets; }
    // One line of fields already in the CSV form, ";" between them.
    template<typename Champs>
    void ligne(const Champs &champs)
    {
        bool premier = true;
        for (const QByteArray &champ : champs) {
            if (!premier)
                m_octets += ';';
            m_octets += champ;
            premier = false;
        }
        m_octets += '\n';
        if (m_octets.size() >= taille)
            vider();
    }
    // Whether every byte went to the file.
    bool terminer()
    {
        vider();
        return m_ecrit;
    }

private:
    static constexpr qsizetype taille = 1 << 20;
    void vider()
    {
        m_ecrit = m_ecrit && m_fichier.write(m_octets) == m_octets.size();
        m_octets.resize(0);
    }
    QIODevice &m_fichier;
    QByteArray m_octets;
    bool m_ecrit = true;
};

// "nom;prénom;groupe": the fields of a worker's lines that come from people, in the CSV form.
QByteArray debutLigneCsv(const Travailleur &t, const QString &groupe)
{
    return champUtf8(texteLibre(t.nom())) + ';' + champUtf8(texteLibre(t.prenom())) + ';' + champUtf8(texteLibre(groupe));
}

// ---- Excel ----

QByteArray encoderExcel(const Lecture &lecture)
{
    static const QStringList entetes{
        QStringLiteral("Nom"), QStringLiteral("Prénom"), QStringLiteral("Société"),
        QStringLiteral("Groupe"), QStringLiteral("Date"), QStringLiteral("Arrivée"),
        QStringLiteral("Fin journée"), QStringLiteral("Pause (min)"), QStringLiteral("Travaillé"),
        QStringLiteral("Récup"), QStringLiteral("H. hebdo")};
    static const double largeurs[] = {16, 16, 18, 20, 13, 9, 10, 10, 10, 10, 10};

    ClasseurXlsx classeur(QStringLiteral("Pointages"));
    classeur.entetes(entetes);
    TextesJour textes(&ClasseurXlsx::preparer);
    int rang = 0;
    parTravailleur(lecture, [&](const Travailleur &t, const QString &groupe, const QList<JourExport> &jours) {
        const QByteArray nom = ClasseurXlsx::preparer(t.nom());
        const QByteArray prenom = ClasseurXlsx::preparer(t.prenom());
        const QByteArray societe = ClasseurXlsx::preparer(t.societe().value_or(QString()));
        const QByteArray groupeTexte = ClasseurXlsx::preparer(groupe);
        const QByteArray heuresHebdo = ClasseurXlsx::preparer(texteHeuresHebdo(t.heuresHebdo()));
        for (const JourExport &j : jours) {
            ++rang;
            const QByteArray cellules[] = {nom, prenom, societe, groupeTexte,
                                           textes.date(j.date), textes.horaire(j.arrivee), textes.horaire(j.fin),
                                           textes.minutes(j.pause), textes.travail(j.travail),
                                           textes.recup(j.solde), heuresHebdo};
            for (int c = 0; c < 11; ++c)
                classeur.textePrepare(rang, c, cellules[c]);
        }
    });
    for (int c = 0; c < 11; ++c)
        classeur.largeur(c, largeurs[c]);
    return classeur.terminer();
}

// ---- PDF ----

const QString dossierPolicePdf = QStringLiteral("/usr/share/fonts/truetype/liberation2/");

// Liberation Sans has Helvetica's metrics and is embedded, so every name prints (ł, ș, č).
QString famillePdf()
{
    static const QString famille = [] {
        const QString &dossier = dossierPolicePdf;
        QString trouvee;
        for (const char *fichier : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(dossier + QLatin1String(fichier));
            if (id >= 0 && trouvee.isEmpty()) {
                const QStringList familles = QFontDatabase::applicationFontFamilies(id);
                if (!familles.isEmpty())
                    trouvee = familles.first();
            }
        }
        if (trouvee.isEmpty() && QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            trouvee = QStringLiteral("Liberation Sans");
        return trouvee.isEmpty() ? QStringLiteral("Helvetica") : trouvee;
    }();
    return famille;
}

// One table row: the eight cells as indices into the document's distinct texts.
using LignePdf = std::array<int, 8>;

struct DonneesPdf
{
    QString periode;
    QString genere;
    // A year of rows holds a few thousand distinct texts (names, days, times, durations):
    // each is kept, measured and laid out once.
    QStringList textes;
    QList<LignePdf> lignes;
    QString famille;
    // The font file behind `famille`, when it is ours: what it cannot draw is written out.
    QString fichierPolice;
    // Text index of a row's "Nom Prénom" -> length of its surname.
    QHash<int, qsizetype> finsNoms;
};

// A text as the report prints it: the direction controls dropped, and each character that
// the embedded font has no glyph for (an emoji) written as its code, "U+1F600", rather than
// left blank. Invisible joiners and variation selectors go with what they joined.
QString pourPdf(const QString &brut, const QRawFont &police)
{
    const QString texte = TexteControle::pourAffichage(brut);
    if (!police.isValid())
        return texte;
    QString resultat;
    bool remplace = false;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        char32_t u = texte.at(i).unicode();
        qsizetype taille = 1;
        if (texte.at(i).isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(texte.at(i), texte.at(i + 1));
            taille = 2;
        }
        const QChar::Category genre = QChar::category(u);
        const bool joint = genre == QChar::Other_Format || genre == QChar::Mark_NonSpacing
            || genre == QChar::Mark_Enclosing || (u >= 0x1F3FB && u <= 0x1F3FF);
        if (joint) {
            // A joiner, an accent or a selector goes with the character before it.
            if (!remplace && police.supportsCharacter(u))
                resultat += QStringView(texte).mid(i, taille);
        } else if (police.supportsCharacter(u) || u == u' ') {
            resultat += QStringView(texte).mid(i, taille);
            remplace = false;
        } else {
            if (remplace)
                resultat += u' ';
            resultat += QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
            remplace = true;
        }
        i += taille - 1;
    }
    return resultat;
}

// One row of eight texts per worker and day.
void lignesPdf(const Lecture &lecture, DonneesPdf &d)
{
    QHash<QString, int> index;
    auto texte = [&](const QString &t) {
        auto it = index.constFind(t);
        if (it == index.constEnd()) {
            it = index.insert(t, int(d.textes.size()));
            d.textes.append(t);
        }
        return *it;
    };
    const int tiret = texte(QStringLiteral("—"));
    const QRawFont police = d.fichierPolice.isEmpty() ? QRawFont() : QRawFont(d.fichierPolice, 7);
    // The texts of the days' values, found by the value rather than by the text.
    Memo<int> dates, heures, pauses, durees, soldes;
    parTravailleur(lecture, [&](const Travailleur &t, const QString &groupeTexte, const QList<JourExport> &jours) {
        const QString nomSeul = pourPdf(t.nom(), police);
        const int nom = texte(nomSeul + QLatin1Char(' ') + pourPdf(t.prenom(), police));
        d.finsNoms.insert(nom, nomSeul.size());
        const int groupe = texte(pourPdf(groupeTexte, police));
        auto horaire = [&](const std::optional<PointageLu> &p) {
            return heures.valeur(cleHeure(p), [&] { return texte(heure(p)); });
        };
        for (const JourExport &j : jours) {
            const bool horsTravail = j.absent || j.chomage;
            const int date = dates.valeur(j.date.toJulianDay(), [&] { return texte(dateFr(j.date)); });
            const int arrivee = j.absent ? texte(QStringLiteral("Absent"))
                : j.chomage              ? texte(QStringLiteral("Chômage"))
                                         : horaire(j.arrivee);
            const int fin = horaire(j.fin);
            const int pause = pauses.valeur(minutesTronquees(j.pause),
                                            [&] { return texte(QString::number(minutesTronquees(j.pause))); });
            const int travail = horsTravail ? tiret : durees.valeur(cleDuree(j.travail), [&] { return texte(duree(j.travail)); });
            const int recup = horsTravail ? tiret : soldes.valeur(cleDuree(j.solde), [&] { return texte(solde(j.solde)); });
            d.lignes.append(LignePdf{nom, groupe, date, arrivee, fin, pause, travail, recup});
        }
    });
}

QFont police(const QString &famille, qreal taille, bool gras = false)
{
    QFont f(famille);
    f.setPointSizeF(taille);
    f.setBold(gras);
    f.setStyleStrategy(QFont::PreferMatch);
    return f;
}

// Straight into the file: a year's report is never held in memory.
void rendrePdf(const DonneesPdf &d, QIODevice &sortie)
{
    static const QStringList entetes{
        QStringLiteral("Nom"), QStringLiteral("Groupe"), QStringLiteral("Date"),
        QStringLiteral("Arrivée"), QStringLiteral("Fin"), QStringLiteral("Pause(min)"),
        QStringLiteral("Travaillé"), QStringLiteral("Récup")};

    QPdfWriter pdf(&sortie);
    pdf.setResolution(72); // one unit is one point
    pdf.setCreator(QStringLiteral("Tavelin"));
    pdf.setTitle(QStringLiteral("Rapport de pointage"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(40, 40, 40, 40), QPageLayout::Point));

    const QFont fTitre = police(d.famille, 22, true);
    const QFont fSousTitre = police(d.famille, 14);
    const QFont fPeriode = police(d.famille, 10);
    const QFont fGenere = police(d.famille, 9);
    const QFont fPied = police(d.famille, 8);
    const QFont fEntete = police(d.famille, 8, true);
    const QFont fCellule = police(d.famille, 7);
    const QFont fSignature = police(d.famille, 10);
    auto hauteur = [&](const QFont &f) { return QFontMetricsF(f, &pdf).height(); };
    auto largeur = [&](const QFont &f, const QString &t) {
        return QFontMetricsF(f, &pdf).horizontalAdvance(t);
    };

    const QRectF page(QPointF(0, 0), pdf.pageLayout().paintRect(QPageLayout::Point).size());
    const qreal blocGauche = hauteur(fTitre) + hauteur(fSousTitre);
    const qreal blocDroit = hauteur(fPeriode) + hauteur(fGenere);
    const qreal rangEntete = std::max(blocGauche, blocDroit);
    const qreal hauteurEntete = rangEntete + 4 + 16 + 8;
    const qreal hauteurPied = hauteur(fPied);
    const qreal hautCorps = hauteurEntete;
    const qreal basCorps = page.height() - hauteurPied - 4;

    const qreal hLigneEntete = hauteur(fEntete) + 8;
    const qreal hLigne = hauteur(fCellule) + 6;
    const qreal hSignature = 30 + hauteur(fSignature) + 30 + 1;

    const QFontMetricsF mesureEntete(fEntete, &pdf);
    const QFontMetricsF mesureCellule(fCellule, &pdf);
    QList<qreal> largeursTextes;
    largeursTextes.reserve(d.textes.size());
    for (const QString &texte : d.textes)
        largeursTextes.append(mesureCellule.horizontalAdvance(texte));

    // Column widths from the widest cell. A table narrower than the page is stretched in
    // proportion; a wider one keeps the day, the times and the durations whole and takes the
    // excess from the name and the group, whose texts are then cut short.
    QList<qreal> largeurs;
    for (int c = 0; c < entetes.size(); ++c) {
        qreal l = mesureEntete.horizontalAdvance(entetes.at(c)) + 8;
        for (const LignePdf &ligne : d.lignes)
            l = std::max(l, largeursTextes.at(ligne.at(c)) + 6);
        largeurs.append(l);
    }
    qreal total = 0;
    for (qreal l : largeurs)
        total += l;
    if (total <= page.width()) {
        for (qreal &l : largeurs)
            l = l * page.width() / total;
    } else {
        const qreal nom = largeurs.at(0);
        const qreal groupe = largeurs.at(1);
        const qreal reste = std::max(0.0, page.width() - (total - nom - groupe));
        // The narrower of the two keeps its width when it fits in half of what is left.
        if (groupe <= reste / 2) {
            largeurs[0] = reste - groupe;
        } else if (nom <= reste / 2) {
            largeurs[1] = reste - nom;
        } else {
            largeurs[0] = reste * nom / (nom + groupe);
            largeurs[1] = reste - largeurs[0];
        }
    }

    // Names cut to fit the first column, decided before anything is drawn. A cut from the right
    // would print two workers of one long surname alike: the first name stays whole and the
    // surname loses its middle (the whole text its middle when the first name takes more than
    // half of the cell). A cut that another worker's row already prints is made again around
    // the first character where the two names differ, so that no two workers print alike.
    QHash<int, QString> nomsCoupes;
    {
        const qreal place = largeurs.at(0) - 6;
        const auto auMilieu = [&](const QString &texte, qsizetype finNom) {
            const QString prenom = texte.mid(finNom);
            const qreal largeurPrenom = mesureCellule.horizontalAdvance(prenom);
            if (largeurPrenom > place / 2)
                return mesureCellule.elidedText(texte, Qt::ElideMiddle, place);
            return mesureCellule.elidedText(texte.left(finNom), Qt::ElideMiddle, place - largeurPrenom) + prenom;
        };
        const auto autourDe = [&](const QString &texte, qsizetype ecart) {
            const qsizetype avant = 6;
            if (ecart <= 2 * avant)
                return mesureCellule.elidedText(texte, Qt::ElideRight, place);
            const QString tete = texte.left(avant) + QChar(0x2026);
            return tete
                + mesureCellule.elidedText(texte.mid(ecart - avant), Qt::ElideRight,
                                           place - mesureCellule.horizontalAdvance(tete));
        };
        QHash<QString, int> parTexte; // what a row prints -> the name it stands for
        QList<int> noms = d.finsNoms.keys();
        std::sort(noms.begin(), noms.end()); // in the rows' order, whatever the hash's
        for (int i : std::as_const(noms)) {
            if (largeursTextes.at(i) <= place)
                parTexte.insert(d.textes.at(i), i);
        }
        for (int i : std::as_const(noms)) {
            const QString &texte = d.textes.at(i);
            if (largeursTextes.at(i) <= place)
                continue;
            QString court = auMilieu(texte, d.finsNoms.value(i));
            for (int essai = 0; essai < 8; ++essai) {
                const auto autre = parTexte.constFind(court);
                if (autre == parTexte.cend())
                    break;
                const QString &autreTexte = d.textes.at(*autre);
                qsizetype ecart = 0;
                while (ecart < texte.size() && ecart < autreTexte.size() && texte.at(ecart) == autreTexte.at(ecart))
                    ++ecart;
                court = autourDe(texte, ecart + essai);
            }
            parTexte.insert(court, i);
            nomsCoupes.insert(i, court);
        }
    }

    // Pagination first: the footer needs the page count.
    QList<QPair<int, int>> pages; // first row, row count
    {
        int ligne = 0;
        do {
            const int place = std::max(1, int((basCorps - hautCorps - hLigneEntete) / hLigne));
            const int n = std::min(place, int(d.lignes.size()) - ligne);
            pages.append({ligne, n});
            ligne += n;
        } while (ligne < d.lignes.size());
    }
    const qreal finTableau = hautCorps + hLigneEntete + pages.last().second * hLigne;
    const bool signatureSeule = finTableau + hSignature > basCorps;
    const int nbPages = int(pages.size()) + (signatureSeule ? 1 : 0);

    QPainter p;
    if (!p.begin(&pdf))
        throw ExportException(QStringLiteral("Erreur lors de la génération PDF"));

    const QColor bleu(21, 101, 192);
    // A text is laid out once (shaping, glyphs, width); a cell or a page's frame then only
    // places its glyphs.
    struct TextePose
    {
        QList<QGlyphRun> glyphes;
        qreal largeur = 0;
        qreal hauteur = 0;
    };
    auto poser = [&](const QString &texte, const QFont &police) {
        QTextLayout mise(texte, police, &pdf);
        mise.beginLayout();
        QTextLine ligne = mise.createLine();
        mise.endLayout();
        TextePose pose;
        pose.glyphes = mise.glyphRuns();
        pose.largeur = ligne.isValid() ? ligne.naturalTextWidth() : 0;
        pose.hauteur = ligne.isValid() ? ligne.height() : 0;
        return pose;
    };
    auto dessinerPose = [&](const TextePose &pose, QPointF origine, const QColor &couleur) {
        p.setPen(couleur);
        for (const QGlyphRun &glyphes : pose.glyphes)
            p.drawGlyphRun(origine, glyphes);
    };

    // The frame's texts, the same on every page but the page number. Each sits in a band of
    // its font's height, left or right, centred vertically.
    const qreal hTitre = hauteur(fTitre);
    const qreal hPeriode = hauteur(fPeriode);
    const TextePose titre = poser(QStringLiteral("BRELVANE"), fTitre);
    const TextePose sousTitre = poser(QStringLiteral("Rapport de pointage"), fSousTitre);
    const TextePose periode = poser(d.periode, fPeriode);
    const TextePose genere = poser(d.genere, fGenere);
    const TextePose marque = poser(QStringLiteral("Tavelin Brelvane"), fPied);
    auto dessinerCadre = [&](int numero) {
        // Header: two blocks at the edges, centred on the row.
        const qreal yG = (rangEntete - blocGauche) / 2;
        dessinerPose(titre, QPointF(0, yG + (hTitre - titre.hauteur) / 2), Qt::black);
        dessinerPose(sousTitre, QPointF(0, yG + hTitre + (hauteur(fSousTitre) - sousTitre.hauteur) / 2),
                     QColor(97, 97, 97));
        const qreal yD = (rangEntete - blocDroit) / 2;
        dessinerPose(periode, QPointF(page.width() - periode.largeur, yD + (hPeriode - periode.hauteur) / 2),
                     Qt::black);
        dessinerPose(genere,
                     QPointF(page.width() - genere.largeur, yD + hPeriode + (hauteur(fGenere) - genere.hauteur) / 2),
                     QColor(117, 117, 117));
        p.fillRect(QRectF(0, rangEntete + 4 + 7, page.width(), 2), bleu);
        // Footer.
        const QColor gris(158, 158, 158);
        const qreal yPied = page.height() - hauteurPied;
        dessinerPose(marque, QPointF(0, yPied + (hauteurPied - marque.hauteur) / 2), gris);
        const TextePose numeroPage = poser(QStringLiteral("Page %1/%2").arg(numero).arg(nbPages), fPied);
        dessinerPose(numeroPage,
                     QPointF(page.width() - numeroPage.largeur, yPied + (hauteurPied - numeroPage.hauteur) / 2), gris);
    };

    // The glyphs of a page's cells of one colour go out together, as one run per font: a cell
    // per run would repeat the text state hundreds of times per page.
    struct Glyphes
    {
        QRawFont police;
        QList<quint32> indices;
        QList<QPointF> positions;
    };
    QList<Glyphes> aDessiner;
    auto ajouterGlyphes = [&](const QGlyphRun &run, QPointF origine) {
        auto it = std::find_if(aDessiner.begin(), aDessiner.end(),
                               [&](const Glyphes &g) { return g.police == run.rawFont(); });
        if (it == aDessiner.end())
            it = aDessiner.insert(aDessiner.end(), Glyphes{run.rawFont(), {}, {}});
        it->indices.append(run.glyphIndexes());
        for (const QPointF &position : run.positions())
            it->positions.append(position + origine);
    };
    auto dessinerGlyphes = [&](const QColor &couleur) {
        p.setPen(couleur);
        for (const Glyphes &g : std::as_const(aDessiner)) {
            QGlyphRun run;
            run.setRawFont(g.police);
            run.setGlyphIndexes(g.indices);
            run.setPositions(g.positions);
            p.drawGlyphRun(QPointF(0, 0), run);
        }
        aDessiner.clear();
    };

    // Cell texts: the headers, each distinct text of the rows when first drawn, and the texts
    // cut to fit a narrowed column.
    QList<TextePose> posesEntetes;
    for (const QString &entete : entetes)
        posesEntetes.append(poser(entete, fEntete));
    QList<std::optional<TextePose>> posesTextes(d.textes.size());
    QHash<QString, TextePose> posesCoupees;
    // The name to the left, the other columns centred; every cell centred vertically.
    auto placer = [&](const TextePose &pose, int c, qreal x, qreal y, qreal h, qreal marge) {
        const QRectF interieur(x + marge, y + marge, largeurs.at(c) - 2 * marge, h - 2 * marge);
        const QPointF origine(c == 0 ? interieur.left() : interieur.center().x() - pose.largeur / 2,
                              interieur.center().y() - pose.hauteur / 2);
        for (const QGlyphRun &glyphes : pose.glyphes)
            ajouterGlyphes(glyphes, origine);
    };
    auto posee = [&](const QString &court, const QFont &police) {
        auto it = posesCoupees.constFind(court);
        if (it == posesCoupees.constEnd())
            it = posesCoupees.insert(court, poser(court, police));
        return *it;
    };
    auto coupee = [&](const QString &texte, const QFont &police, const QFontMetricsF &mesure, qreal largeur) {
        return posee(mesure.elidedText(texte, Qt::ElideRight, largeur), police);
    };
    auto dessinerEntete = [&](qreal y) {
        p.fillRect(QRectF(0, y, page.width(), hLigneEntete), bleu);
        qreal x = 0;
        for (int c = 0; c < entetes.size(); ++c) {
            const qreal place = largeurs.at(c) - 8;
            placer(posesEntetes.at(c).largeur <= place ? posesEntetes.at(c)
                                                       : coupee(entetes.at(c), fEntete, mesureEntete, place),
                   c, x, y, hLigneEntete, 4);
            x += largeurs.at(c);
        }
        dessinerGlyphes(Qt::white);
    };
    auto ajouterLigne = [&](qreal y, const LignePdf &ligne) {
        qreal x = 0;
        for (int c = 0; c < entetes.size(); ++c) {
            const int i = ligne.at(c);
            const qreal place = largeurs.at(c) - 6;
            if (largeursTextes.at(i) <= place) {
                std::optional<TextePose> &pose = posesTextes[i];
                if (!pose)
                    pose = poser(d.textes.at(i), fCellule);
                placer(*pose, c, x, y, hLigne, 3);
            } else if (const auto nom = c == 0 ? nomsCoupes.constFind(i) : nomsCoupes.cend(); nom != nomsCoupes.cend()) {
                placer(posee(*nom, fCellule), c, x, y, hLigne, 3);
            } else {
                placer(coupee(d.textes.at(i), fCellule, mesureCellule, place), c, x, y, hLigne, 3);
            }
            x += largeurs.at(c);
        }
    };
    // The frame of the page's table, outside and between rows and columns.
    auto dessinerGrille = [&](qreal haut, int lignes) {
        p.setPen(QPen(Qt::black, 1));
        const qreal bas = haut + hLigneEntete + lignes * hLigne;
        p.drawLine(QPointF(0, haut), QPointF(page.width(), haut));
        for (int r = 0; r <= lignes; ++r) {
            const qreal yLigne = haut + hLigneEntete + r * hLigne;
            p.drawLine(QPointF(0, yLigne), QPointF(page.width(), yLigne));
        }
        qreal x = 0;
        p.drawLine(QPointF(0, haut), QPointF(0, bas));
        for (qreal l : std::as_const(largeurs)) {
            x += l;
            p.drawLine(QPointF(x, haut), QPointF(x, bas));
        }
    };

    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            pdf.newPage();
        dessinerCadre(i + 1);
        dessinerEntete(hautCorps);
        qreal y = hautCorps + hLigneEntete;
        for (int r = 0; r < pages.at(i).second; ++r) {
            ajouterLigne(y, d.lignes.at(pages.at(i).first + r));
            y += hLigne;
        }
        dessinerGlyphes(Qt::black);
        dessinerGrille(hautCorps, pages.at(i).second);
    }
    qreal y = finTableau;
    if (signatureSeule) {
        pdf.newPage();
        dessinerCadre(nbPages);
        y = hautCorps;
    }
    y += 30;
    p.setFont(fSignature);
    p.setPen(Qt::black);
    const qreal xDroite = page.width() - std::max(150.0, largeur(fSignature, QStringLiteral("Signature travailleur :")));
    p.drawText(QPointF(0, y + QFontMetricsF(fSignature, &pdf).ascent()), QStringLiteral("Signature employeur :"));
    p.drawText(QPointF(xDroite, y + QFontMetricsF(fSignature, &pdf).ascent()),
               QStringLiteral("Signature travailleur :"));
    y += hauteur(fSignature) + 30;
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(0, y), QPointF(150, y));
    p.drawLine(QPointF(xDroite, y), QPointF(xDroite + 150, y));
    if (!p.end())
        throw ExportException(QStringLiteral("Erreur lors de la génération PDF"));
}

} // namespace

QString ExportService::formaterDuree(std::chrono::microseconds d)
{
    return duree(d);
}

QString ExportService::dossierSortie()
{
    if (dossierForce())
        return *dossierForce();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void ExportService::setDossierSortie(std::optional<QString> dossier)
{
    dossierForce() = std::move(dossier);
}

QCoro::Task<QString> ExportService::genererCsv(DateHeure debut, DateHeure fin,
                                               std::optional<QStringList> societes)
{
    const Lecture lecture = co_await lire(debut, fin, societes);
    const QString chemin = FichierSortie::chemin(nomFichier(QStringLiteral("pointages_"), debut, fin, QStringLiteral(".csv")));
    co_return co_await FichierSortie::surUnThread([chemin, lecture]() {
        FichierSortie::ecrireAtomique(chemin, [&](QIODevice &fichier) {
            TamponCsv tampon(fichier);
            ajouterLigneCsv(tampon.octets(),
                            QStringList{QStringLiteral("Nom"), QStringLiteral("Prénom"), QStringLiteral("Groupe"),
                                        QStringLiteral("Date"), QStringLiteral("Arrivée"),
                                        QStringLiteral("Fin Journée"), QStringLiteral("Temps Pause (min)"),
                                        QStringLiteral("Heures Travaillées"), QStringLiteral("Heures Récup"),
                                        QStringLiteral("Heures Hebdo")});
            TextesJour textes(&champUtf8);
            parTravailleur(lecture, [&](const Travailleur &t, const QString &groupe, const QList<JourExport> &jours) {
                const QByteArray debut = debutLigneCsv(t, groupe);
                const QByteArray heuresHebdo = champUtf8(texteHeuresHebdo(t.heuresHebdo()));
                for (const JourExport &j : jours) {
                    tampon.ligne(std::array{debut, textes.date(j.date), textes.horaire(j.arrivee), textes.horaire(j.fin),
                                            textes.minutes(j.pause), textes.travail(j.travail), textes.recup(j.solde),
                                            heuresHebdo});
                }
            });
            return tampon.terminer();
        });
        return chemin;
    });
}

QCoro::Task<QString> ExportService::genererCsvSemaine(DateHeure debut, DateHeure fin,
                                                      std::optional<QStringList> societes)
{
    const Lecture lecture = co_await lire(debut, fin, societes);
    // Calendar-day steps: a change of daylight-saving time moves nothing.
    const QDate premierJour = debut.date();
    const QDate dernierJour = fin.date();
    QList<QDate> lundis;
    const QDate dernierLundi = dernierJour.addDays(1 - dernierJour.dayOfWeek());
    for (QDate lundi = premierJour.addDays(1 - premierJour.dayOfWeek()); lundi <= dernierLundi;
         lundi = lundi.addDays(7))
        lundis.append(lundi);
    const QString chemin = FichierSortie::chemin(nomFichier(QStringLiteral("pointages_semaine_"), debut, fin, QStringLiteral(".csv")));
    co_return co_await FichierSortie::surUnThread([chemin, lecture, lundis]() {
        FichierSortie::ecrireAtomique(chemin, [&](QIODevice &fichier) {
            TamponCsv tampon(fichier);
            ajouterLigneCsv(tampon.octets(),
                            QStringList{QStringLiteral("Nom"), QStringLiteral("Prénom"), QStringLiteral("Groupe"),
                                        QStringLiteral("Heures Hebdo"), QStringLiteral("Semaine du"),
                                        QStringLiteral("Lundi"), QStringLiteral("Mardi"), QStringLiteral("Mercredi"),
                                        QStringLiteral("Jeudi"), QStringLiteral("Vendredi"), QStringLiteral("Samedi"),
                                        QStringLiteral("Dimanche"), QStringLiteral("Total Semaine"),
                                        QStringLiteral("Récup Semaine")});
            TextesJour textes(&champUtf8);
            // A worker's worked time by day from the first Monday; days outside the weeks are not read.
            const qint64 premierJour = lundis.isEmpty() ? 0 : lundis.first().toJulianDay();
            QList<std::optional<Duree>> travailParJour;
            parTravailleur(lecture, [&](const Travailleur &t, const QString &groupe, const QList<JourExport> &jours) {
                if (jours.isEmpty())
                    return;
                travailParJour.fill(std::nullopt, lundis.size() * 7);
                for (const JourExport &j : jours) {
                    const qint64 i = j.date.toJulianDay() - premierJour;
                    if (i >= 0 && i < travailParJour.size())
                        travailParJour[i] = j.travail;
                }
                const QByteArray debut = debutLigneCsv(t, groupe) + ';' + champUtf8(texteHeuresHebdo(t.heuresHebdo()));
                const Duree objectif = std::chrono::minutes(HeuresExactes::minutesHebdo(t.heuresHebdo()));
                for (qsizetype semaine = 0; semaine < lundis.size(); ++semaine) {
                    Duree totalSemaine{0};
                    for (int i = 0; i < 7; ++i) {
                        if (const auto &travail = travailParJour.at(semaine * 7 + i))
                            totalSemaine += *travail;
                    }
                    if (minutesTronquees(totalSemaine) == 0)
                        continue;
                    std::array<QByteArray, 11> champs{debut, textes.date(lundis.at(semaine))};
                    for (int i = 0; i < 7; ++i) {
                        if (const auto &travail = travailParJour.at(semaine * 7 + i))
                            champs[2 + i] = textes.travail(*travail);
                    }
                    champs[9] = textes.travail(totalSemaine);
                    champs[10] = textes.recup(totalSemaine - objectif);
                    tampon.ligne(champs);
                }
            });
            return tampon.terminer();
        });
        return chemin;
    });
}

QCoro::Task<QString> ExportService::genererExcel(DateHeure debut, DateHeure fin,
                                                 std::optional<QStringList> societes)
{
    const Lecture lecture = co_await lire(debut, fin, societes);
    const QString chemin = FichierSortie::chemin(nomFichier(QStringLiteral("pointages_"), debut, fin, QStringLiteral(".xlsx")));
    co_return co_await FichierSortie::surUnThread(
        [chemin, lecture]() {
            FichierSortie::ecrireAtomique(chemin, encoderExcel(lecture));
            return chemin;
        });
}

QCoro::Task<QString> ExportService::genererPdf(DateHeure debut, DateHeure fin,
                                               std::optional<QStringList> societes)
{
    const Lecture lecture = co_await lire(debut, fin, societes);
    DonneesPdf d;
    d.periode = QStringLiteral("Période : ") + dateFr(debut.date()) + QStringLiteral(" - ") + dateFr(fin.date());
    // Fonts are registered on this (UI) thread; the worker only uses them.
    d.famille = famillePdf();
    if (d.famille != QLatin1String("Helvetica")
        && QFile::exists(dossierPolicePdf + QStringLiteral("LiberationSans-Regular.ttf")))
        d.fichierPolice = dossierPolicePdf + QStringLiteral("LiberationSans-Regular.ttf");
    const QString chemin = FichierSortie::chemin(nomFichier(QStringLiteral("pointages_"), debut, fin, QStringLiteral(".pdf")));
    co_return co_await FichierSortie::surUnThread([chemin, lecture, d]() {
        DonneesPdf document = d;
        lignesPdf(lecture, document);
        const QDateTime maintenant = QDateTime::currentDateTime();
        document.genere = QStringLiteral("Généré le ") + dateFr(maintenant.date()) + QStringLiteral(" à ")
            + maintenant.time().toString(QStringLiteral("HH:mm"));
        FichierSortie::ecrireAtomique(chemin, [&](QIODevice &fichier) {
            rendrePdf(document, fichier);
            return true;
        });
        return chemin;
    });
}

#!/usr/bin/python3
# Writes the staff workbooks that tst_classeur_personnel reads, with openpyxl (Debian's
# python3-openpyxl): dates, date-times, shared strings and numbers as a real writer stores them.
# Run from this folder: /usr/bin/python3 generer.py
import datetime

from openpyxl import Workbook
from openpyxl.utils.datetime import CALENDAR_MAC_1904

ENTETES = ["Société", "Département / Groupes", "Statut", "Nom", "Prénom", "Créer un compte",
           "Validité CI", "Début demande A1", "Fin demande A1", "Début document A1",
           "Fin document A1", "Numéro LIMOSA", "Début LIMOSA", "Fin LIMOSA", "Contrat signé",
           "Début contrat", "Fin contrat"]


def classeur(lignes, epoch=None):
    wb = Workbook()
    if epoch is not None:
        wb.epoch = epoch
    ws = wb.active
    ws.title = "Personnel"
    ws.append(["Liste du personnel"])
    ws.append(ENTETES)
    for ligne in lignes:
        ws.append(ligne)
    return wb


def personnel():
    wb = classeur([
        ["ACME", "Abattoir / Nettoyage", None, "Dupont", "Jean", "oui",
         datetime.date(2027, 5, 31), datetime.datetime(2025, 3, 31, 23, 30), None, None, None,
         12345678901, None, None, True, "31/03/2025", datetime.date(2025, 12, 31)],
        [None, "PARTOUT", "Intérimaire", "Müller", "Jürgen", None,
         "2025-03-31", None, None, None, None, None, None, None, "non"],
        [None, None, None, None, None, None],
        ["Sous-traitant", None, None, "Núñez", None, "x"],
    ])
    # The reader takes the first sheet in workbook order, never another one.
    autre = wb.create_sheet("Autre")
    autre.append(["rien"])
    autre.append(["rien"])
    autre.append([None, None, None, "Ailleurs", "Personne"])
    wb.save("personnel_openpyxl.xlsx")


def personnel_1904():
    classeur([[None, None, None, "Dupont", "Jean", None, datetime.date(2025, 3, 31)]],
             CALENDAR_MAC_1904).save("personnel_1904.xlsx")


def formule_sans_valeur():
    # openpyxl writes formulas without their result: nobody has computed them.
    classeur([[None, "Abattoir", None, "=B3", "Jean"]]).save("formule_sans_valeur.xlsx")


personnel()
personnel_1904()
formule_sans_valeur()

#!/usr/bin/env bash
# Writes the staff workbooks as LibreOffice Calc stores them (Debian's libreoffice-calc, used
# only to make these files): a number under the format 00000000000, boolean cells, a
# formula that ends in #DIV/0!, LIMOSA numbers under formats that show their zeros around a
# prefix or spaces, a company and a group merged over three rows. The sources are the flat
# spreadsheets beside this script.
# Run from this folder: bash generer_libreoffice.sh
set -euo pipefail
export HOME="$(mktemp -d)"
soffice --headless --norestore --convert-to xlsx:"Calc MS Excel 2007 XML" --outdir . \
  personnel_libreoffice.fods erreur_libreoffice.fods limosa_formats_libreoffice.fods \
  cellules_fusionnees_libreoffice.fods
rm -rf "$HOME"

#!/usr/bin/env python3
"""Writes the demo's text-file database: customers, products, orders, and
invoices with their lines, as semicolon-separated UTF-8 files with a header
line (a value holding the separator or a double quote is quoted, its quotes
doubled), and their definition file Demo.cvn. The same files come out at every run (a fixed linear congruential
generator, no system randomness)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
state = 20240601


def rand(n):
    global state
    state = (state * 1103515245 + 12345) % 2**31
    return (state >> 16) % n


FIRST = ["Zoé", "Léa", "Chloé", "Inès", "Anaïs", "Hélène", "Agnès", "Noël", "Jérôme", "François",
         "Benoît", "Gaëtan", "Loïc", "Céline", "Éloïse", "Mathéo", "Raphaël", "Joël", "Aurélie", "Clément"]
LAST = ["Lefèvre", "Girard", "Bérard", "Dubois", "Moreau", "Lemaître", "Roussel", "Bélanger", "Faure",
        "Chevalier", "Mercier", "Brûlé", "Rivière", "Garçon", "Lefébure", "Ménard", "Perrin", "Hébert"]
CITIES = [("Paris", "Île-de-France"), ("Versailles", "Île-de-France"), ("Lyon", "Auvergne-Rhône-Alpes"),
          ("Grenoble", "Auvergne-Rhône-Alpes"), ("Marseille", "Provence-Alpes-Côte d'Azur"),
          ("Nice", "Provence-Alpes-Côte d'Azur"), ("Rennes", "Bretagne"), ("Brest", "Bretagne"),
          ("Lille", "Hauts-de-France"), ("Amiens", "Hauts-de-France"), ("Besançon", "Bourgogne-Franche-Comté"),
          ("Orléans", "Centre-Val de Loire")]
STREETS = ["rue des Lilas", "avenue Jean Jaurès", "place de l'Église", "boulevard Victor Hugo", "chemin du Moulin",
           "rue de la Gare", "impasse des Tilleuls", "quai de la Loire"]
POSTCODES = {"Paris": "75011", "Versailles": "78000", "Lyon": "69003", "Grenoble": "38000", "Marseille": "13006",
             "Nice": "06000", "Rennes": "35000", "Brest": "29200", "Lille": "59000", "Amiens": "80000",
             "Besançon": "25000", "Orléans": "45000"}
# Shops among the customers: their names hold quotes and the separator.
SHOPS = ['Épicerie "Chez Loïc"; dépôt', 'Café "Le Zinc"; terrasse', 'Traiteur "Saveurs"; cuisine centrale']
PRODUCTS = [("Café moulu", "Épicerie", 4.9), ("Thé vert", "Épicerie", 6.5), ("Crème brûlée", "Frais", 3.2),
            ("Pâté en croûte", "Traiteur", 8.75), ("Bûche glacée", "Surgelés", 12.4), ("Galette bretonne", "Épicerie", 2.6),
            ("Crêpes sucrées", "Frais", 3.95), ("Saucisson sec", "Traiteur", 7.3), ("Pain d'épices", "Épicerie", 4.1),
            ("Bœuf bourguignon", "Traiteur", 14.9), ("Glace à la pistache", "Surgelés", 5.6), ("Camembert", "Frais", 3.5),
            ("Rillettes", "Traiteur", 5.25), ("Financiers", "Épicerie", 3.8), ("Chèvre frais", "Frais", 2.95),
            ("Quiche lorraine", "Surgelés", 6.2)]


def text(value):
    value = str(value)
    if ";" in value or '"' in value:
        return '"' + value.replace('"', '""') + '"'
    return value


def write(name, header, rows):
    with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="") as f:
        f.write(";".join(header) + "\r\n")
        for r in rows:
            f.write(";".join(text(v) for v in r) + "\r\n")


customers = []
for i in range(1, 301):
    city, region = CITIES[rand(len(CITIES))]
    name = SHOPS[i // 100 - 1] if i % 100 == 0 else FIRST[rand(len(FIRST))] + " " + LAST[rand(len(LAST))]
    street = f"{1 + rand(120)}, {STREETS[rand(len(STREETS))]}"
    customers.append((i, name, street, POSTCODES[city], city, region))
products = [(i + 1, label, cat, f"{price:.2f}") for i, (label, cat, price) in enumerate(PRODUCTS)]
orders = []
for i in range(1, 4001):
    c, p, q = 1 + rand(300), rand(len(PRODUCTS)), 1 + rand(12)
    day = f"{1 + rand(28):02d}/{1 + rand(12):02d}/2024"
    orders.append((i, c, p + 1, q, f"{q * PRODUCTS[p][2]:.2f}", day))
# A few invoices of several lines each, one of them to each shop.
invoices, lines = [], []
for i in range(1, 13):
    c = 100 * (i // 4) if i % 4 == 0 else 1 + rand(300)
    invoices.append((i, c, f"{1 + rand(28):02d}/{1 + rand(12):02d}/2024"))
    for n in range(1, 3 + rand(5)):
        p, q = rand(len(PRODUCTS)), 1 + rand(12)
        lines.append((i, n, p + 1, q, f"{PRODUCTS[p][2]:.2f}", f"{q * PRODUCTS[p][2]:.2f}"))
# And a long one, a caterer's restocking, that runs onto a second page.
invoices.append((13, 300, f"{1 + rand(28):02d}/{1 + rand(12):02d}/2024"))
for n in range(1, 43):
    p, q = rand(len(PRODUCTS)), 1 + rand(12)
    lines.append((13, n, p + 1, q, f"{PRODUCTS[p][2]:.2f}", f"{q * PRODUCTS[p][2]:.2f}"))

write("customers.csv", ["Id", "Nom", "Adresse", "CodePostal", "Ville", "Region"], customers)
write("products.csv", ["Id", "Libelle", "Categorie", "Prix"], products)
write("orders.csv", ["Id", "Client", "Produit", "Quantite", "Montant", "Jour"], orders)
write("invoices.csv", ["Id", "Client", "Jour"], invoices)
write("invoice_lines.csv", ["Facture", "Ligne", "Produit", "Quantite", "PrixUnitaire", "Montant"], lines)
with open(os.path.join(HERE, "Demo.cvn"), "w", encoding="utf-8", newline="") as f:
    f.write("[*Database]\r\nFileExtension=.csv\r\nDropDefaultExtensions=1\r\nFieldSeparator=;\r\n"
            "DecimalSeparator=.\r\nThousandSeparator= \r\nDateFormat=dd/mm/yyyy\r\nDateSeparator=/\r\n"
            "TimeSeparator=:\r\nBooleanFormat=1;0\r\nHasHeader=1\r\n"
            "[customers]\r\nId=Integer\r\nNom=String,40\r\nAdresse=String,40\r\nCodePostal=String,5\r\n"
            "Ville=String,30\r\nRegion=String,40\r\n"
            "[products]\r\nId=Integer\r\nLibelle=String,40\r\nCategorie=String,20\r\nPrix=Float\r\n"
            "[orders]\r\nId=Integer\r\nClient=Integer\r\nProduit=Integer\r\nQuantite=Integer\r\n"
            "Montant=Float\r\nJour=DateTime\r\n"
            "[invoices]\r\nId=Integer\r\nClient=Integer\r\nJour=DateTime\r\n"
            "[invoice_lines]\r\nFacture=Integer\r\nLigne=Integer\r\nProduit=Integer\r\nQuantite=Integer\r\n"
            "PrixUnitaire=Float\r\nMontant=Float\r\n")

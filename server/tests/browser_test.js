// The site in Debian's chromium, headless, driven by playwright-core: a
// login, the parameter form filled, the HTML result with its logo, its
// pages and copy page, the report menu (screenshots left in the run
// folder), then the PDF.
// Usage: node browser_test.js RUN_FOLDER (the site started by site.sh).
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { chromium } = require('playwright-core');

const run = process.argv[2];
const base = fs.readFileSync(path.join(run, 'url.txt'), 'utf8').trim();
const logins = Object.fromEntries(fs.readFileSync(path.join(run, 'logins.txt'), 'utf8')
  .trim().split('\n').map((line) => line.split('\t')));
const failures = [];
// Sums of the demo's orders between two days, by region and in all, by sqlite3 (argv: data folder,
// first and last day as yyyy-mm-dd).
const DEMO_SUMS = `
import csv, json, os, sqlite3, sys
db = sqlite3.connect(":memory:")
db.execute("CREATE TABLE customers (Id INTEGER, Region TEXT)")
db.execute("CREATE TABLE orders (Client INTEGER, Jour TEXT, Montant REAL)")
with open(os.path.join(sys.argv[1], "customers.csv"), encoding="utf-8", newline="") as f:
    db.executemany("INSERT INTO customers VALUES (?, ?)",
                   [(int(r["Id"]), r["Region"]) for r in csv.DictReader(f, delimiter=";")])
with open(os.path.join(sys.argv[1], "orders.csv"), encoding="utf-8", newline="") as f:
    db.executemany("INSERT INTO orders VALUES (?, ?, ?)",
                   [(int(r["Client"]), "-".join(reversed(r["Jour"][:10].split("/"))), float(r["Montant"]))
                    for r in csv.DictReader(f, delimiter=";")])
sql = " FROM orders JOIN customers ON customers.Id = orders.Client WHERE Jour BETWEEN ? AND ?"
days = sys.argv[2:4]
print(json.dumps({"regions": dict(db.execute("SELECT Region, ROUND(SUM(Montant), 2)" + sql + " GROUP BY Region", days)),
                  "total": db.execute("SELECT ROUND(SUM(Montant), 2)" + sql, days).fetchone()[0]}))
`;
function check(ok, what) {
  if (!ok) { failures.push(what); console.log('FAIL: ' + what); }
}

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const context = await browser.newContext({ ignoreHTTPSErrors: true, acceptDownloads: true });
    const page = await context.newPage();
    await page.goto(base + 'Run?Report=SalesByRegion.qnd');
    check(await page.locator('input[name=Password]').count() === 1, 'the login page');
    const before = (await context.cookies()).find((c) => c.name === 'ClientId');
    await page.fill('input[name=UserId]', 'ADMIN');
    await page.fill('input[name=Password]', logins.ADMIN);
    await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
    const after = (await context.cookies()).find((c) => c.name === 'ClientId');
    check(before && after && before.value !== after.value, 'a new ClientId after the login');
    check(after && after.httpOnly && after.secure && after.sameSite === 'Lax' && after.expires === -1,
      'ClientId is a secure, HttpOnly, SameSite=Lax session cookie: ' + JSON.stringify(after));

    check(await page.locator('input[name=PARAM_Du]').count() === 1, 'the parameter form');
    await page.fill('input[name=PARAM_Du]', '01/01/2024');
    await page.fill('input[name=PARAM_Au]', '30/06/2024');
    await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
    const text = await page.innerText('body');
    check(text.includes('Ventes par région') && text.includes('01/01/2024'), 'the HTML result page');
    fs.writeFileSync(path.join(run, 'browser.htm'), await page.content());
    // The demo logo, through the server's picture action, and the navigator's pages.
    const logoWidth = await page.$eval('img[src^="image?"]', (img) => img.naturalWidth).catch(() => 0);
    check(logoWidth > 0, 'the logo is shown (' + logoWidth + ' pixels wide)');
    await page.screenshot({ path: path.join(run, 'result.png') });
    await Promise.all([page.waitForNavigation(), page.click('a[href^="jump?page=2&"]')]);
    check((await page.title()).endsWith('Page 2'), 'page 2 by the navigator: ' + await page.title());
    await Promise.all([page.waitForNavigation(), page.click('a[href^="copy?"]')]);
    check((await page.innerText('body')).includes('Copie de la page courante (page 2)'), 'the copy page');
    await page.screenshot({ path: path.join(run, 'copy.png') });
    await page.goto(base + 'menu?Reports=sales/*.qnd&Col=3&SubDirs=1');
    check(await page.locator('a[href^="/run?report="]').count() === 4, 'the menu lists the 4 reports of sales/');
    await page.screenshot({ path: path.join(run, 'menu.png') });

    // The ad-hoc query pages: a database, a view, the field page, then the report in the browser.
    await page.goto(base + 'Query');
    await page.selectOption('select[name=Database]', 'SiteViews');
    await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
    await page.selectOption('select[name=View]', 'Orders');
    await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
    check(await page.locator('input[name^=Visible]:checked').count() === 5, 'the field page: five fields ticked');
    await page.check('input[name=Group][value="0"]');
    await page.check('input[name=Total3]');
    await page.selectOption('select[name=Operator4]', 'BETWEEN');
    await page.fill('input[name=Value4]', '01/01/2024;31/01/2024');
    await page.screenshot({ path: path.join(run, 'query_fields.png'), fullPage: true });
    await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
    const built = await page.innerText('body');
    check(built.includes('Orders') && built.includes('Auvergne-Rhône-Alpes') && built.includes('Montant'),
      'the query\'s report: its title, a group and the column headers');
    await page.screenshot({ path: path.join(run, 'query_result.png') });
    // Every page of the result, by the navigator: each region's subtotal and the total as sqlite3 sums
    // the demo's orders of January.
    let pages = built;
    for (let n = 2; await page.locator(`a[href^="jump?page=${n}&"]`).count() > 0; ++n) {
      await Promise.all([page.waitForNavigation(), page.click(`a[href^="jump?page=${n}&"]`).catch(() => null)]);
      pages += '\n' + await page.innerText('body');
    }
    const expected = JSON.parse(spawnSync('python3', ['-c', DEMO_SUMS, path.join(__dirname, '..', '..', 'demo', 'data'),
      '2024-01-01', '2024-01-31']).stdout.toString());
    const amount = (text) => Number(text.replace(/[\s\u202f\u00a0]/g, '').replace(',', '.'));
    const subtotals = {};
    let region = null;
    const names = Object.keys(expected.regions).sort((a, b) => b.length - a.length);
    const pattern = new RegExp('(' + names.map((r) => r.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|')
      + ')|Sous-total\\s*:\\s*(\\d[\\d \\u202f\\u00a0]*,\\d\\d)|Total\\s*:\\s*(\\d[\\d \\u202f\\u00a0]*,\\d\\d)', 'g');
    let total = null;
    for (const m of pages.matchAll(pattern)) {
      if (m[1]) region = m[1];
      else if (m[2] && region) subtotals[region] = amount(m[2]);
      else if (m[3]) total = amount(m[3]);
    }
    console.log('query subtotals ' + JSON.stringify(subtotals) + ', total ' + total);
    check(JSON.stringify(Object.keys(subtotals).sort()) === JSON.stringify(Object.keys(expected.regions).sort())
          && Object.entries(expected.regions).every(([r, sum]) => Math.abs(subtotals[r] - sum) < 0.005)
          && Math.abs(total - expected.total) < 0.005,
      'the query\'s group subtotals and total, page by page, as sqlite3\'s: ' + JSON.stringify(subtotals)
      + ' ' + total + ' against ' + JSON.stringify(expected));

    // Bad values on the field page: the numbered messages' texts, then the page again; a name
    // holding the connector's quote and a semicolon matches its own rows only.
    const fieldPage = async () => {
      await page.goto(base + 'Query');
      await page.selectOption('select[name=Database]', 'SiteViews');
      await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
      await page.selectOption('select[name=View]', 'Orders');
      await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
    };
    for (const [field, op, value, text] of [['0', 'IN', 'Bretagne', 'liste des valeurs admises'],
      ['4', '>', '31/02/2024', 'Date-heure incorrecte'], ['4', 'BETWEEN', 'demain;après', 'Date-heure incorrecte']]) {
      await fieldPage();
      await page.selectOption(`select[name=Operator${field}]`, op);
      await page.fill(`input[name=Value${field}]`, value);
      await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
      check((await page.innerText('body')).includes(text), `${op} ${value}: the message "${text}"`);
    }
    await fieldPage();
    await page.selectOption('select[name=Operator1]', '=');
    await page.fill('input[name=Value1]', 'Café "Le Zinc"; terrasse');
    await Promise.all([page.waitForNavigation(), page.click('button[name=Ok]')]);
    const quoted = await page.innerText('body');
    check(quoted.includes('Café "Le Zinc"; terrasse') && !quoted.includes('Raphaël Girard'),
      'a name with a quote and a semicolon shows its own rows');

    // Keywords keep the rows holding them: the page shows Moreau's orders only.
    await page.goto(base + 'Run?Report=SalesByRegion.qnd&Keywords=Moreau&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024');
    const kept = await page.innerText('body');
    check(kept.includes('Moreau') && !kept.includes('Garçon'), 'the keywords keep the rows holding them');
    // The fast printer asks first, as the printer does.
    await page.goto(base + 'Run?Report=SalesByRegion.qnd&Dest=BriskPrinter:Matrix&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024');
    const asked = await page.innerText('body');
    check(asked.includes('Impression sur le serveur') && asked.includes('(Matrix).')
          && await page.locator('button[name=Ok]').count() === 1, 'the fast printer\'s confirmation');
    await page.screenshot({ path: path.join(run, 'brisk_confirmation.png') });

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.goto(base + 'Run?Report=SalesByRegion.qnd&Format=pdf&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024')
        .catch(() => null),
    ]);
    const pdf = path.join(run, 'browser.pdf');
    await download.saveAs(pdf);
    check(download.suggestedFilename() === 'SalesByRegion.pdf', 'the download name');
    check(spawnSync('qpdf', ['--check', pdf]).status === 0, 'qpdf --check');
    const pdfText = spawnSync('pdftotext', [pdf, '-']).stdout.toString();
    check(pdfText.includes('Ventes par région'), 'the PDF text');
  } finally {
    await browser.close();
  }
  console.log(failures.length + ' failures');
  process.exit(failures.length ? 1 : 0);
})().catch((e) => { console.log(e); process.exit(1); });

// Walks the HTTP control server's pages in headless Chromium as a user does: follows every link
// of the calibration informations page (the navigation bar), submits the hooking option's form on the
// extended output control page and a play-control form of the document folder, and keeps a
// screenshot of every page it reached.
//   node http_browser_walk.mjs <base url> <profile folder> <screenshot folder>
// Prints one JSON line with what the pages showed.
import { runInBrowser } from './http_browser_session.mjs';

const [base, profile, shots] = process.argv.slice(2);
await runInBrowser(profile, async ({ s, load, evaluate, screenshot }) => {
  const result = { pages: [] };
  const open = (path) => load(() => s('Page.navigate', { url: `${base}${path}` }));
  const shown = async () => ({
    path: await evaluate('location.pathname'),
    title: await evaluate('document.title'),
    text: await evaluate('document.body ? document.body.innerText : ""'),
  });
  await open('/calibinfo.htm');
  const links = await evaluate("[...document.querySelectorAll('a[href]')].map(a => a.getAttribute('href'))");
  result.links = links;
  for (const [index, href] of [...new Set(links)].entries()) {
    await open('/calibinfo.htm');
    await load(() => evaluate(`document.querySelectorAll('a[href]')[${links.indexOf(href)}].click()`));
    const page = await shown();
    result.pages.push({ href, path: page.path, title: page.title });
    await screenshot(`${shots}/walk-${index}${page.path.replace(/[^A-Za-z0-9.]/g, '_')}.png`);
  }
  await open('/extoutcontrol.htm');
  await load(() => evaluate("document.querySelector('input[name=hook]').click()"));
  result.hook = await shown();
  await open('/play.htm');
  await load(() => evaluate(`(() => { document.querySelector('input[name=select]').value = '3';
      document.querySelector('select[name=order]').value = 'up';
      document.querySelector('input[type=submit]').click(); })()`));
  result.play = await shown();
  result.play.rows = await evaluate("[...document.querySelectorAll('tr')].slice(1).map(r => r.innerText)");
  await screenshot(`${shots}/playcontrol-after-sort.png`);
  return result;
});

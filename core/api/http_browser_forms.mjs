// Drives headless Chromium through the HTTP control server's forms: loads the calibration
// informations page, uploads a calibration set with its upload form, follows the redirect back,
// loads a file with the load form, and takes a screenshot.
//   node http_browser_forms.mjs <base url> <file to upload> <profile folder> <screenshot.png>
// Prints one JSON line with what the pages showed.
import { runInBrowser } from './http_browser_session.mjs';

const [base, upload, profile, png] = process.argv.slice(2);
await runInBrowser(profile, async ({ s, load, evaluate, screenshot }) => {
  const result = {};
  await load(() => s('Page.navigate', { url: `${base}/calibinfo.htm` }));
  result.title = await evaluate('document.title');
  const { root } = await s('DOM.getDocument');
  const { nodeId } = await s('DOM.querySelector', { nodeId: root.nodeId, selector: 'input[name=filedata]' });
  await s('DOM.setFileInputFiles', { nodeId, files: [upload] });
  // The upload answers with a redirect back to the page, which then offers the file.
  await load(() => evaluate("document.querySelector('input[name=upload]').click()"));
  result.afterUpload = await evaluate('location.pathname');
  result.files = await evaluate("[...document.querySelectorAll('select[name=file] option')].map(o => o.value)");
  // Loading the uploaded file through the load form.
  await load(() => evaluate(`(() => { const select = document.querySelector('select[name=file]');
      select.value = ${JSON.stringify(upload.split('/').pop())};
      document.querySelector('input[name=load]').click(); })()`));
  result.afterLoad = await evaluate('location.pathname');
  await screenshot(png);
  return result;
});

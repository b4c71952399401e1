// The requests the browser tests type, step by step: keys to press, text to
// type, and the screens the program then waits on, with the export's picture
// of each where it took one.
import { CompareWithPicture, TypeKeys, WaitForKeyWait } from './support.mjs';

// The answers of the export's requests (src/export/scripts.cpp), so that the
// screens are those of docs/screens/.
export const kDetails = [
  { text: 'Example Board\r' }, { text: 'Node 1 and Node 2, open all night\r' },
  { text: 'Member of the Example group\r' }, { text: '\r' }, { text: 'Sample\r' }, { text: 'Pat Example\r' },
  { text: '5550100199' },
];

// Each request: its steps, and after some steps the screen the program then
// waits with ({wait}: text on it) and, where the export took one, its picture.
export const kRequests = {
  Ansi: {
    file: 'EXAMPLE.REQ',
    steps: [
      { wait: 'Press Spacebar to Continue', picture: 'title' },
      { key: ' ' },
      { wait: 'Select Option', picture: 'menu' },
      { key: ' ' }, { text: 'EXAMPLE\r' }, ...kDetails,
      { wait: '(555)010-0199', picture: 'ansi-form' },
      { key: 'Enter' },
    ],
    closing: 'closing',
  },
  VGA: {
    file: 'PICTURE.REQ',
    steps: [
      { wait: 'Press Spacebar to Continue' }, { key: ' ' },
      { wait: 'Select Option' }, { key: 'ArrowDown' }, { key: ' ' }, { text: 'PICTURE\r' }, ...kDetails,
      { wait: '(555)010-0199', picture: 'vga-form' },
      { key: 'Enter' }, { key: 'ArrowDown' },
      { wait: '[■]  RiP', picture: 'vga-type' },
      { key: ' ' },
    ],
  },
  Mod: {
    file: 'TUNE.REQ',
    steps: [
      { wait: 'Press Spacebar to Continue' }, { key: ' ' },
      { wait: 'Select Option' }, { key: 'ArrowDown' }, { key: 'ArrowDown' }, { key: ' ' }, { text: 'TUNE\r' },
      ...kDetails, { text: '\r' }, { text: 'Techno' },
      { wait: 'Techno', picture: 'mod-form' },
      { key: 'Enter' },
    ],
  },
};

export const kKeySteps = (steps) => steps.filter((step) => step.wait === undefined);

// Plays the steps; returns the picture comparisons made on the way, unless
// told to make none.
export async function Play(page, steps, { pictures: compare = true } = {}) {
  const pictures = [];
  for (const step of steps) {
    if (step.wait !== undefined) {
      await WaitForKeyWait(page, step.wait);
      if (step.picture && compare) pictures.push({ name: step.picture, ...(await CompareWithPicture(page, `/screens/${step.picture}.png`)) });
    } else if (step.text !== undefined) {
      await TypeKeys(page, step.text);
    } else {
      await page.keyboard.press(step.key);
    }
  }
  return pictures;
}


// Weighs the built page as the program stores it: each file of dist/ Brotli-compressed at the
// highest quality. Budget: 32 KB stored in all, 96 KB of script unpacked (12 KB and then 16 KB held
// the single-file screen, the job taken back and the queue; the room above that is for the clip
// tools, the destinations and the translations). What it is for is a heavy dependency, which
// would cross it at once; start-up paint and memory in `make bench` are the figures that matter.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const dist = new URL('./dist/', import.meta.url).pathname;
const STORED_LIMIT = 32 * 1024;
const SCRIPT_LIMIT = 96 * 1024;

const files = (dir) =>
    readdirSync(dir).flatMap((name) => {
        const path = join(dir, name);
        return statSync(path).isDirectory() ? files(path) : [path];
    });

let stored = 0;
let script = 0;
for (const path of files(dist).sort()) {
    const raw = readFileSync(path);
    const packed = execFileSync('brotli', ['-c', '-q', '11', path]).length;
    stored += packed;
    if (path.endsWith('.js')) script += raw.length;
    console.log(`${('/' + relative(dist, path)).padEnd(32)} ${String(raw.length).padStart(7)} B  ${String(packed).padStart(6)} B stored`);
}
console.log(`stored in all: ${stored} B of ${STORED_LIMIT}; script unpacked: ${script} B of ${SCRIPT_LIMIT}`);
if (stored > STORED_LIMIT || script > SCRIPT_LIMIT) {
    console.error('over budget');
    process.exit(1);
}

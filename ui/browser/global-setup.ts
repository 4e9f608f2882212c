// Builds the page first when ui/dist is missing or older than a source file.
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');

function newest(path: string): number {
    const stat = statSync(path);
    if (!stat.isDirectory()) return stat.mtimeMs;
    return Math.max(0, ...readdirSync(path).map((name) => newest(join(path, name))));
}

function builtAt(): number {
    try {
        return statSync(join(ui, 'dist', 'index.html')).mtimeMs;
    } catch {
        return -1;
    }
}

export default function setup(): void {
    const sources = ['src', 'public', 'index.html', 'vite.config.ts'].map((p) => newest(join(ui, p)));
    if (builtAt() < Math.max(...sources)) {
        // Vitest sets NODE_ENV=test, which would give the page its development build: the tests
        // and the size budget must see the one the program ships.
        const env = { ...process.env, NODE_ENV: 'production' };
        execFileSync('npm', ['run', '--silent', 'build'], { cwd: ui, stdio: 'inherit', env });
    }
}

// Questions asked of the backend again and again as the user moves a control (the size estimate,
// Compare's pictures), where only the newest question's answer counts: an older answer that comes
// late, or any answer once the asker has let go, is dropped. A question may wait `delay` ms before
// it is asked, so that a control dragged through many values asks once, for where it rests.

export class NewestAnswer {
    private asked = 0;
    private timer: ReturnType<typeof setTimeout> | undefined = undefined;

    // Replaces any question not yet answered; `answer` and `failed` hear this one only while it is
    // the newest.
    ask<T>(question: () => Promise<T>, answer: (value: T) => void, failed: (reason: unknown) => void, delay = 0): void {
        this.drop();
        const mine = this.asked;
        this.timer = setTimeout(() => {
            question().then(
                (value) => mine === this.asked && answer(value),
                (reason: unknown) => mine === this.asked && failed(reason),
            );
        }, delay);
    }

    // No answer to any question asked so far counts, and one still waiting is not asked.
    drop(): void {
        clearTimeout(this.timer);
        this.asked++;
    }
}

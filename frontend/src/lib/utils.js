import { clsx } from 'clsx'
import { twMerge } from 'tailwind-merge'

// Joins conditional class names; of two conflicting utility classes the later one wins.
export const cn = (...inputs) => twMerge(clsx(inputs))
